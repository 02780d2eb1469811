#pragma once
// Which attached programmer a run uses, and holding it: the serial numbers
// are read without opening any device, the chosen one is locked, and only
// then opened, so a programmer another process uses is never disturbed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/programmer_lock.h"
#include "core/clock.h"
#include "link/discovery.h"
#include "link/programmer_link.h"

namespace korvane::cli {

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

// What the command loop of the desktop program does after every command and
// at its end, so either program leaves the programmer in the same state.
void LeaveProgrammer(ProgrammerLink& link, Clock& clock);

// The user's message for a failed choice.
// The message about a device with our ids whose serial string has another
// prefix, naming the usb:prefix= that would accept it when there is one.
std::string PassedOver(const std::string& serial, std::string_view prefix);

std::string ChoiceMessage(const ProgrammerChoice& choice, std::string_view wantedSerial, const UsbPort& port);

}  // namespace korvane::cli
