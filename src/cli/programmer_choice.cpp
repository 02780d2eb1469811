#include "cli/programmer_choice.h"

#include <algorithm>

#include "cli/terminal_console.h"
#include "core/oem_codepage.h"
#include "core/text_table.h"
#include "link/discovery.h"

namespace korvane::cli {

namespace {

// The character between the model prefix and the number.
constexpr std::size_t kNumberStart = kModelPrefix.size() + 1;

std::string Upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  return out;
}

}  // namespace

std::vector<AttachedProgrammer> AttachedProgrammers(UsbPort& port) {
  std::vector<AttachedProgrammer> found;
  std::uint32_t count = 0;
  if (port.CountDevices(count) != UsbResult::kOk) return found;
  for (std::uint32_t index = 0; index < count; ++index) {
    SerialBuffer raw{};
    if (port.GetSerialString(index, raw) != UsbResult::kOk) continue;
    const auto end = std::find(raw.begin(), raw.begin() + kSerialConsidered, '\0');
    const std::string serial =
        Upper(std::string_view(raw.data(), static_cast<std::size_t>(end - raw.begin())));
    if (serial.compare(0, kModelPrefix.size(), kModelPrefix) != 0) continue;
    const std::string number =
        serial.size() > kNumberStart ? OemToUtf8(serial.substr(kNumberStart)) : std::string{};
    found.push_back({index, number});
  }
  return found;
}

ProgrammerChoice ChooseProgrammer(ProgrammerLink& link, std::string_view wantedSerial,
                                  const std::filesystem::path& lockFolder) {
  ProgrammerChoice choice;
  const std::vector<AttachedProgrammer> attached = AttachedProgrammers(link.Port());
  if (attached.empty()) return choice;
  const std::string wanted = Upper(wantedSerial);
  const auto match = std::find_if(attached.begin(), attached.end(), [&](const AttachedProgrammer& p) {
    return wanted.empty() || Upper(p.serial) == wanted;
  });
  if (match == attached.end()) {
    choice.status = ChoiceStatus::kNoSuchSerial;
    return choice;
  }
  choice.programmer = *match;
  choice.lockStatus = choice.lock.Acquire(choice.programmer.serial, lockFolder);
  if (choice.lockStatus != LockStatus::kOk) {
    choice.status = choice.lockStatus == LockStatus::kBusy ? ChoiceStatus::kBusy : ChoiceStatus::kLockFailed;
    return choice;
  }
  // The device list may have changed since it was read: only the programmer
  // that was locked will do.
  if (OpenProgrammer(link, choice.programmer.serial) == kNoUsbHandle ||
      Upper(link.serial) != Upper(choice.programmer.serial)) {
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
    case ChoiceStatus::kNone:
      return std::string(Text<22065>());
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
      return FormatText<22071>(serial, port.LastError());
  }
  return {};
}

}  // namespace korvane::cli
