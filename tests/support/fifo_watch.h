#pragma once
// A FIFO for a test of an input that must be refused without being opened.
// A thread waits to write to it: should the program under test open it for
// reading after all, that open completes at once and reads an empty end, so
// the test fails instead of hanging; WasOpened() tells.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace korvane::test {

class FifoWatch {
 public:
  explicit FifoWatch(std::filesystem::path path) : path_(std::move(path)) {
    made_ = ::mkfifo(path_.c_str(), 0600) == 0;
    if (made_) {
      writer_ = std::thread([this] {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
        if (!released_.load()) opened_ = true;
      });
    }
  }
  FifoWatch(const FifoWatch&) = delete;
  FifoWatch& operator=(const FifoWatch&) = delete;
  ~FifoWatch() {
    if (!made_) return;
    // A reader of our own lets the waiting writer go.
    released_ = true;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer_.join();
    if (fd >= 0) ::close(fd);
  }

  bool Made() const { return made_; }
  bool WasOpened() const { return opened_.load(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
  bool made_ = false;
  std::atomic<bool> released_{false};
  std::atomic<bool> opened_{false};
  std::thread writer_;
};

}  // namespace korvane::test
