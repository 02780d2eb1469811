#include "host/programmer_choice.h"

#include <algorithm>

#include "engine/command_cycle.h"
#include "link/link.h"

namespace korvane {

void LeaveProgrammer(ProgrammerLink& link, Clock& clock) {
  if (link.IsOpen()) SetControlState(link, 1);
  if (link.IsOpen()) SetControlState(link, 7);
  clock.SleepMs(kRestWindowMs, link.Stop());
  if (link.IsOpen()) SetControlState(link, 5);
  if (link.IsOpen()) SetControlState(link, 1);
  CloseProgrammer(link);
}

ProgrammerChoice LockAndOpen(ProgrammerLink& link, const AttachedProgrammer& programmer,
                             const std::filesystem::path& lockFolder) {
  ProgrammerChoice choice;
  choice.programmer = programmer;
  choice.lockStatus = choice.lock.Acquire(programmer.serial, lockFolder);
  if (choice.lockStatus != LockStatus::kOk) {
    choice.status = choice.lockStatus == LockStatus::kBusy ? ChoiceStatus::kBusy : ChoiceStatus::kLockFailed;
    return choice;
  }
  if (OpenProgrammer(link, programmer.serial, &choice.refusal) == kNoUsbHandle ||
      !SameSerial(link.serial, programmer.serial)) {
    CloseProgrammer(link);
    choice.lock.Release();
    choice.status = ChoiceStatus::kOpenFailed;
    return choice;
  }
  choice.status = ChoiceStatus::kOk;
  return choice;
}

ProgrammerChoice ChooseProgrammer(ProgrammerLink& link, std::string_view wantedSerial,
                                  const std::filesystem::path& lockFolder) {
  const std::vector<AttachedProgrammer> attached = AttachedProgrammers(link.Port());
  if (attached.empty()) {
    ProgrammerChoice choice;
    choice.skippedSerials = SkippedForPrefix(link.Port());
    return choice;
  }
  const auto match = std::find_if(attached.begin(), attached.end(), [&](const AttachedProgrammer& p) {
    return wantedSerial.empty() || SameSerial(p.serial, wantedSerial);
  });
  if (match == attached.end()) {
    ProgrammerChoice choice;
    choice.status = ChoiceStatus::kNoSuchSerial;
    return choice;
  }
  return LockAndOpen(link, *match, lockFolder);
}

}  // namespace korvane
