#pragma once
// Which attached programmer a run uses, and holding it: the serial numbers
// are read without opening any device, the chosen one is locked, and only
// then opened, so a programmer another process uses is never disturbed.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "host/programmer_lock.h"
#include "link/discovery.h"
#include "link/programmer_link.h"

namespace korvane {

enum class ChoiceStatus : std::uint8_t {
  kOk = 0,
  kNone,  // no programmer attached
  kNoSuchSerial,
  kBusy,        // another process holds it
  kLockFailed,  // the lock folder or file is unusable
  kOpenFailed,
};

struct ProgrammerChoice {
  ChoiceStatus status = ChoiceStatus::kNone;
  AttachedProgrammer programmer;
  ProgrammerLock lock;
  LockStatus lockStatus = LockStatus::kOk;
  OpenRefusal refusal;  // with kOpenFailed: why
  // With none found: the serial strings of the devices passed over for their prefix.
  std::vector<std::string> skippedSerials;
};

// Picks the programmer with wantedSerial (any case), or the first one; locks
// it in lockFolder (the default folder when empty) and opens it on link.
ProgrammerChoice ChooseProgrammer(ProgrammerLink& link, std::string_view wantedSerial,
                                  const std::filesystem::path& lockFolder = {});

// Locks programmer and opens it on link; status kOk, kBusy, kLockFailed or
// kOpenFailed. The device list may have changed since it was read: only the
// programmer that was locked will do.
ProgrammerChoice LockAndOpen(ProgrammerLink& link, const AttachedProgrammer& programmer,
                             const std::filesystem::path& lockFolder = {});

// What the command loop of the desktop program does after every command and
// at its end, so either program leaves the programmer in the same state.
void LeaveProgrammer(ProgrammerLink& link, Clock& clock);

}  // namespace korvane
