#pragma once
// One desktop program per user: an exclusive flock on a file in the user's
// runtime folder, taken before any window exists or the settings are read.
// The kernel drops it when the process ends, however it ends. It is kept in
// a folder of its own beside the programmer locks, so no programmer's serial
// number can name the same file.

#include <filesystem>

#include "host/programmer_lock.h"

namespace korvane {

class InstanceLock {
 public:
  // False when another copy holds it, or the lock cannot be made.
  bool Acquire(const std::filesystem::path& lockFolder = LockFolder()) {
    return lock_.Acquire("instance", lockFolder / "desktop") == LockStatus::kOk;
  }
  bool Held() const { return lock_.Held(); }

 private:
  ProgrammerLock lock_;
};

}  // namespace korvane
