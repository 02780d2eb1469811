/*
 * Picks a programmer, locks it, opens it and words the failure. ChooseProgrammer returns at the
 * first step that fails, and ChoiceMessage reads the status with the fields that step left behind.
 * On success the returned choice still holds the lock, whose release is left to the caller;
 * LeaveProgrammer closes the link and does not touch the lock.
 */
#include "cli/programmer_choice.h"

#include <algorithm>

#include "cli/terminal_console.h"
#include "core/text_table.h"
#include "engine/command_cycle.h"
#include "link/discovery.h"
#include "link/link.h"

namespace korvane::cli {

// A programmer of another brand is ours with a serial of its own prefix:
// tell the user the prefix that would accept it, when one can.
std::string PassedOver(const std::string& serial, std::string_view prefix) {
  // substr stops at the end of a short serial, so the head can be shorter than the prefix length,
  // and the size test turns it away.
  const std::string_view head = std::string_view(serial).substr(0, kModelPrefixLength);
  const bool usable = head.size() == kModelPrefixLength && std::all_of(head.begin(), head.end(), [](char c) {
                        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
                      });
  if (!usable) return FormatText<22203>(TerminalSafe(serial), prefix);
  // The head holds only ASCII letters and digits here, so it goes in as it is, unlike the serial.
  return FormatText<22202>(TerminalSafe(serial), prefix, head);
}

// The link is asked again before each state, so one that closed midway gets no more requests,
// while the wait and the close run either way. The result of the sleep is not looked at: states 5
// and 1 follow even if it ends early.
void LeaveProgrammer(ProgrammerLink& link, Clock& clock) {
  if (link.IsOpen()) SetControlState(link, 1);
  if (link.IsOpen()) SetControlState(link, 7);
  clock.SleepMs(kRestWindowMs, link.Stop());
  if (link.IsOpen()) SetControlState(link, 5);
  if (link.IsOpen()) SetControlState(link, 1);
  CloseProgrammer(link);
}

ProgrammerChoice ChooseProgrammer(ProgrammerLink& link, std::string_view wantedSerial,
                                  const std::filesystem::path& lockFolder) {
  ProgrammerChoice choice;
  const std::vector<AttachedProgrammer> attached = AttachedProgrammers(link.Port());
  if (attached.empty()) {
    choice.skippedSerials = SkippedForPrefix(link.Port());
    // The status keeps its initial kNone, for which ChoiceMessage lists the skipped serials.
    return choice;
  }
  const auto match = std::find_if(attached.begin(), attached.end(), [&](const AttachedProgrammer& p) {
    return wantedSerial.empty() || SameSerial(p.serial, wantedSerial);
  });
  if (match == attached.end()) {
    choice.status = ChoiceStatus::kNoSuchSerial;
    return choice;
  }
  // Stored before the lock is tried, because the messages for a busy or failed lock name this
  // serial.
  choice.programmer = *match;
  choice.lockStatus = choice.lock.Acquire(choice.programmer.serial, lockFolder);
  if (choice.lockStatus != LockStatus::kOk) {
    choice.status = choice.lockStatus == LockStatus::kBusy ? ChoiceStatus::kBusy : ChoiceStatus::kLockFailed;
    return choice;
  }
  // The device list may have changed since it was read: only the programmer
  // that was locked will do.
  if (OpenProgrammer(link, choice.programmer.serial, &choice.refusal) == kNoUsbHandle ||
      !SameSerial(link.serial, choice.programmer.serial)) {
    // This also closes a link that opened on a different serial. The lock goes last, so it is not
    // given up while the link is still in use.
    CloseProgrammer(link);
    choice.lock.Release();
    choice.status = ChoiceStatus::kOpenFailed;
    return choice;
  }
  choice.status = ChoiceStatus::kOk;
  return choice;
}

std::string ChoiceMessage(const ProgrammerChoice& choice, std::string_view wantedSerial,
                          const UsbPort& port) {
  const std::string serial = TerminalSafe(choice.programmer.serial);
  switch (choice.status) {
    case ChoiceStatus::kOk:
      return {};
    case ChoiceStatus::kNone: {
      // A programmer the user may not open is not listed either; the port
      // says why (for USB: the udev rule to install).
      std::string message(Text<22065>());
      if (const std::string why = port.LastError(); !why.empty()) message += TerminalSafe(why) + "\n";
      for (const std::string& skipped : choice.skippedSerials)
        message += PassedOver(skipped, port.ModelPrefix());
      return message + std::string(Text<22403>());
    }
    case ChoiceStatus::kNoSuchSerial:
      return FormatText<22066>(TerminalSafe(wantedSerial));
    case ChoiceStatus::kBusy:
      // Without a known process id the other message is used, which names the serial alone.
      if (choice.lock.HolderPid() > 0) {
        return FormatText<22067>(serial, static_cast<unsigned>(choice.lock.HolderPid()));
      }
      return FormatText<22068>(serial);
    case ChoiceStatus::kLockFailed:
      if (choice.lockStatus == LockStatus::kNoFolder) {
        return FormatText<22069>(serial, choice.lock.File().parent_path().string());
      }
      return FormatText<22070>(serial, choice.lock.File().string());
    case ChoiceStatus::kOpenFailed:
      return FormatText<22071>(serial, TerminalSafe(OpenRefusalReason(choice.refusal, port)));
  }
  return {};
}

}  // namespace korvane::cli
