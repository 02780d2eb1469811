/*
 * Tests that one programmer, named by its serial, has one holder at a time. Acquire prepares the
 * lock folder, opens the file that LockFileName derives from the serial and takes the lock, or
 * tells why it could not. The tests cover rivals in the same and in another process, folders and
 * links that must be refused, and the naming of file and folder.
 */
#include "host/programmer_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace korvane {
namespace {

namespace fs = std::filesystem;

class ProgrammerLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("korvane-lock-test-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    // Not created here: Acquire has to make it itself, with the right permissions.
    folder_ = root_ / "locks";
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  fs::path folder_;
};

TEST_F(ProgrammerLockTest, ASecondHolderOfTheSameProgrammerIsRefusedAnotherIsNot) {
  ProgrammerLock first;
  ASSERT_EQ(first.Acquire("00000001", folder_), LockStatus::kOk);
  ProgrammerLock second;
  // Both objects live in this process, where ordinary fcntl record locks would not conflict, so
  // the lock has to tell holders apart within one process too.
  EXPECT_EQ(second.Acquire("00000001", folder_), LockStatus::kBusy);
  EXPECT_EQ(second.HolderPid(), ::getpid());
  ProgrammerLock other;
  EXPECT_EQ(other.Acquire("00000002", folder_), LockStatus::kOk);
  first.Release();
  EXPECT_EQ(second.Acquire("00000001", folder_), LockStatus::kOk);
}

TEST_F(ProgrammerLockTest, TheFolderIsMadePrivateAndTheFileToo) {
  ProgrammerLock lock;
  ASSERT_EQ(lock.Acquire("A", folder_), LockStatus::kOk);
  EXPECT_EQ(fs::status(folder_).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(lock.File()).permissions() & (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none);
}

TEST_F(ProgrammerLockTest, AFolderOthersCouldTamperWithIsRefused) {
  // Open to every user.
  fs::create_directories(folder_);
  // Set in a step of its own, as the umask would trim the rights of a new folder.
  fs::permissions(folder_, fs::perms::all);
  ProgrammerLock lock;
  EXPECT_EQ(lock.Acquire("A", folder_), LockStatus::kNoFolder);
  // A link planted where the folder should be.
  const fs::path target = root_ / "elsewhere";
  fs::create_directories(target);
  // The target is private, so the link itself is the only reason to refuse.
  fs::permissions(target, fs::perms::owner_all);
  const fs::path planted = root_ / "planted";
  fs::create_directory_symlink(target, planted);
  EXPECT_EQ(lock.Acquire("A", planted), LockStatus::kNoFolder);
  EXPECT_TRUE(fs::is_empty(target));
}

TEST_F(ProgrammerLockTest, ALockFileThatIsALinkIsNotFollowed) {
  ProgrammerLock lock;
  // Makes the folder with permissions Acquire accepts, so that the link can be put in it below.
  ASSERT_EQ(lock.Acquire("warmup", folder_), LockStatus::kOk);
  const fs::path victim = root_ / "victim";
  {
    std::FILE* f = std::fopen(victim.c_str(), "w");
    std::fputs("keep", f);
    std::fclose(f);
  }
  fs::create_symlink(victim, folder_ / LockFileName("B"));
  ProgrammerLock other;
  EXPECT_EQ(other.Acquire("B", folder_), LockStatus::kCannotOpen);
  // Still the four bytes of keep: the open neither truncated the target nor added to it.
  EXPECT_EQ(fs::file_size(victim), 4U);
}

TEST_F(ProgrammerLockTest, TheLockEndsWithItsProcess) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ProgrammerLock held;
    // The byte tells the parent that the attempt is over; without it the parent could take the
    // lock first.
    const char ok = held.Acquire("00000007", folder_) == LockStatus::kOk ? 'y' : 'n';
    [[maybe_unused]] const ssize_t w = ::write(ready[1], &ok, 1);
    ::pause();
    std::_Exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  ProgrammerLock lock;
  EXPECT_EQ(lock.Acquire("00000007", folder_), LockStatus::kBusy);
  EXPECT_EQ(lock.HolderPid(), child);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // SIGKILL lets no destructor run, so the kernel must have dropped the lock; the waitpid before
  // makes sure the child is gone.
  EXPECT_EQ(lock.Acquire("00000007", folder_), LockStatus::kOk) << "a killed holder leaves no stale lock";
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(LockFileName, StaysInsideTheFolderAndKeepsSerialsApart) {
  // Were a slash written as _2F and the underscore left alone, a/b and a_2Fb would share a name
  // and two programmers one lock.
  const std::string serials[] = {"00000001", "../../etc/passwd", "a/b", "a_2Fb", ".", "..", "", "A B", "a\nb",
                                 "\xE9"};
  std::set<std::string> names;
  for (const std::string& serial : serials) {
    const std::string name = LockFileName(serial);
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    EXPECT_NE(name, ".");
    EXPECT_NE(name, "..");
    EXPECT_TRUE(names.insert(name).second) << "two serials share " << name;
  }
  EXPECT_EQ(LockFileName("KV-01.2"), "KV-01.2.lock");
}

TEST(LockFolder, PrefersTheRuntimeFolder) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string keep = saved != nullptr ? saved : "";
  ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
  EXPECT_EQ(LockFolder(), fs::path("/run/user/4242/korvane"));
  ::setenv("XDG_RUNTIME_DIR", "relative", 1);
  // A relative value is passed over, and the effective user id keeps the users' folders in /tmp
  // apart.
  EXPECT_EQ(LockFolder(), fs::path("/tmp/korvane-" + std::to_string(::geteuid())));
  if (saved != nullptr) {
    ::setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
}

}  // namespace
}  // namespace korvane
