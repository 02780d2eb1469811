// What stands at an input's name, told without opening it: a FIFO with no
// writer must be named as one at once, never waited on.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "core/stop_signal.h"
#include "image/file_descriptor.h"
#include "image/image.h"
#include "test_support.h"

namespace korvane {
namespace {

TEST(InputKind, TellsEachKindWithoutOpeningIt) {
  test::TempDir dir;
  test::WriteFile(dir / "image.bin", "\xFF");
  std::filesystem::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir / "fifo", dir / "link-to-fifo");
  std::filesystem::create_symlink(dir / "image.bin", dir / "link-to-file");

  const struct {
    std::filesystem::path file;
    InputKind kind;
  } cases[] = {
      {dir / "image.bin", InputKind::kRegular},  {dir / "link-to-file", InputKind::kRegular},
      {dir / "absent.bin", InputKind::kMissing}, {dir / "folder", InputKind::kFolder},
      {dir / "fifo", InputKind::kFifo},          {dir / "link-to-fifo", InputKind::kFifo},
      {"/dev/null", InputKind::kDevice},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KindOfInput(c.file), c.kind) << c.file;
  }
}

// A file swapped for a FIFO after it was looked at still cannot hang the
// program: once a stop signal is noted, the interrupted open gives up. Run in
// a child process, as the noted signal stays for the rest of the process.
TEST(InputKind, AnOpenBlockedOnAFifoEndsWhenAStopSignalIsNoted) {
  test::TempDir dir;
  const std::filesystem::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EXIT(
      {
        struct sigaction action {};
        action.sa_handler = [](int signo) { NoteStopSignal(signo); };
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: the blocked open returns EINTR
        sigaction(SIGUSR1, &action, nullptr);
        std::atomic<bool> opened{false};
        const pthread_t opener = pthread_self();
        std::thread signaller([&] {
          // Until the open has returned: a signal sent before it blocks is noted too.
          while (!opened.load()) {
            pthread_kill(opener, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        });
        const bool valid = FileDescriptor::OpenForReading(fifo).valid();
        opened.store(true);
        signaller.join();
        std::exit(valid ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace korvane
