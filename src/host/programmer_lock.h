#pragma once
// One process per programmer: an exclusive, non-blocking flock on a lock file
// named after the programmer's serial number. The kernel drops the lock when
// the process ends, however it ends, so a crashed run never leaves a
// programmer locked. Used by korvane-cli and the desktop program alike.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace korvane {

enum class LockStatus : std::uint8_t {
  kOk = 0,
  kBusy = 1,        // another process holds this programmer
  kNoFolder = 2,    // the lock folder is missing and cannot be made, or is not safe to use
  kCannotOpen = 3,  // the lock file cannot be made or opened
};

class ProgrammerLock {
 public:
  ProgrammerLock() = default;
  ProgrammerLock(const ProgrammerLock&) = delete;
  ProgrammerLock& operator=(const ProgrammerLock&) = delete;
  ProgrammerLock(ProgrammerLock&& other) noexcept;
  ProgrammerLock& operator=(ProgrammerLock&& other) noexcept;
  ~ProgrammerLock() { Release(); }

  // Takes the lock of serial in folder (LockFolder() when empty). On kBusy,
  // holderPid is the process id the holder wrote into the file, or 0.
  LockStatus Acquire(std::string_view serial, const std::filesystem::path& folder = {});
  void Release();
  bool Held() const { return fd_ >= 0; }
  // The process that holds the lock this object failed to take (0 if unknown).
  long HolderPid() const { return holderPid_; }
  const std::filesystem::path& File() const { return file_; }

 private:
  int fd_ = -1;
  long holderPid_ = 0;
  std::filesystem::path file_;
};

// $XDG_RUNTIME_DIR/korvane when that variable names an absolute folder,
// otherwise /tmp/korvane-<uid>.
std::filesystem::path LockFolder();

// The serial as a file name: letters, digits, '-' and '.' stay, every other
// byte becomes '_' and two hex digits, so distinct serials keep distinct
// files and no serial reaches outside the folder. Ends in ".lock".
std::string LockFileName(std::string_view serial);

}  // namespace korvane
