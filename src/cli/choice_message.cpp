#include "cli/choice_message.h"

#include <algorithm>

#include "cli/terminal_console.h"
#include "core/text_table.h"
#include "link/discovery.h"

namespace korvane::cli {

// A programmer of another brand is ours with a serial of its own prefix:
// tell the user the prefix that would accept it, when one can.
std::string PassedOver(const std::string& serial, std::string_view prefix) {
  const std::string_view head = std::string_view(serial).substr(0, kModelPrefixLength);
  const bool usable = head.size() == kModelPrefixLength && std::all_of(head.begin(), head.end(), [](char c) {
                        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
                      });
  if (!usable) return FormatText<22203>(TerminalSafe(serial), prefix);
  return FormatText<22202>(TerminalSafe(serial), prefix, head);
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
      const std::string why = port.LastError();
      if (!why.empty()) message += TerminalSafe(why) + "\n";
      for (const std::string& skipped : choice.skippedSerials)
        message += PassedOver(skipped, port.ModelPrefix());
      // A port that explained its failure has given its advice already.
      return message + FormatText<22403>(why.empty() ? port.NothingFoundAdvice() : std::string());
    }
    case ChoiceStatus::kNoSuchSerial:
      return FormatText<22066>(TerminalSafe(wantedSerial));
    case ChoiceStatus::kBusy:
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
