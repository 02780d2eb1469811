#include "host/programmer_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace korvane {

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// A folder we may keep locks in: ours, really a folder (not a link to one),
// and writable by nobody else, so no other user can swap a lock file.
bool SafeFolder(const std::filesystem::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode)) return false;
  if (info.st_uid != ::geteuid()) return false;
  return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool EnsureFolder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST) {
    // The parent may be missing under an unusual runtime folder.
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    if (::mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST) return false;
  }
  return SafeFolder(folder);
}

long ReadPid(int fd) {
  char text[32] = {};
  const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
  if (got <= 0) return 0;
  return std::strtol(text, nullptr, 10);
}

}  // namespace

std::filesystem::path LockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return std::filesystem::path(runtime) / "korvane";
  return std::filesystem::path("/tmp") / ("korvane-" + std::to_string(::geteuid()));
}

std::string LockFileName(std::string_view serial) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name;
  for (const char c : serial) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                       (byte >= '0' && byte <= '9') || byte == '-' || byte == '.';
    if (plain) {
      name.push_back(c);
    } else {
      name.push_back('_');
      name.push_back(kHex[byte >> 4]);
      name.push_back(kHex[byte & 0x0F]);
    }
  }
  // The suffix keeps "." and ".." (and an empty serial) from naming a folder.
  return name + ".lock";
}

ProgrammerLock::ProgrammerLock(ProgrammerLock&& other) noexcept
    : fd_(other.fd_), holderPid_(other.holderPid_), file_(std::move(other.file_)) {
  other.fd_ = -1;
}

ProgrammerLock& ProgrammerLock::operator=(ProgrammerLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    holderPid_ = other.holderPid_;
    file_ = std::move(other.file_);
    other.fd_ = -1;
  }
  return *this;
}

LockStatus ProgrammerLock::Acquire(std::string_view serial, const std::filesystem::path& folder) {
  Release();
  holderPid_ = 0;
  const std::filesystem::path where = folder.empty() ? LockFolder() : folder;
  file_ = where / LockFileName(serial);
  if (!EnsureFolder(where)) return LockStatus::kNoFolder;
  const int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kFileMode);
  if (fd < 0) return LockStatus::kCannotOpen;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool busy = errno == EWOULDBLOCK;
    holderPid_ = busy ? ReadPid(fd) : 0;
    ::close(fd);
    return busy ? LockStatus::kBusy : LockStatus::kCannotOpen;
  }
  // The holder's pid helps the user find the other process; the lock itself
  // is the flock, never the file's content or existence.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
  }
  fd_ = fd;
  return LockStatus::kOk;
}

void ProgrammerLock::Release() {
  if (fd_ < 0) return;
  // The file stays: removing it would let a third process lock a new file
  // while a second still waits on the old one.
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace korvane
