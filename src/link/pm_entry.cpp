// Putting UOC-III / UOC-V and UOC-Top chips into programming mode over their
// two-wire bus, with the operator's login repetitions, and taking them out.

#include <array>

#include "link/bus_scripts.h"
#include "link/chip_memory.h"

namespace korvane {

namespace {

// Script byte code: 00 end, 01 start, 02 stop, 03 xx send xx, 84 receive one
// byte; the chip listens at 0x52 (write) and 0x53 (read).
constexpr std::array<std::uint8_t, 36> kTopEntryScript{0x02, 0x01, 0x03, 0x52, 0x03, 0x60, 0x02, 0x01, 0x03,
                                                       0x52, 0x03, 0x80, 0x01, 0x03, 0x53, 0x84, 0x02, 0x01,
                                                       0x03, 0x52, 0x03, 0x81, 0x03, 0x67, 0x02, 0x01, 0x03,
                                                       0x52, 0x03, 0x81, 0x01, 0x03, 0x53, 0x84, 0x02, 0x00};
constexpr std::array<std::uint8_t, 11> kTopExitScript{0x01, 0x03, 0x52, 0x03, 0x00, 0x02,
                                                      0x01, 0x43, 0x0F, 0x42, 0x00};
// Receives nothing (there is no 84 in it), so EnterUoc3Pm can judge the entry only by the script
// status.
constexpr std::array<std::uint8_t, 8> kUoc3EntryScript{0x02, 0x01, 0x03, 0x52, 0x03, 0x55, 0x02, 0x00};
// Indexes of the two zero operands in kUoc3RegisterScript that WriteUoc3Register replaces, each
// right behind its 03 send code. They must move with any change to that script's layout.
constexpr std::size_t kRegisterAt = 4;
constexpr std::size_t kValueAt = 6;
constexpr std::array<std::uint8_t, 9> kUoc3RegisterScript{0x01, 0x03, 0x52, 0x03, 0x00,
                                                          0x03, 0x00, 0x02, 0x00};

// The two bytes a UOC-Top chip answers once it is in programming mode.
constexpr std::array<std::uint8_t, 2> kTopConfirmation{0x80, 0x67};

constexpr std::uint8_t kStateBusPrepare = 11;
constexpr std::uint8_t kStateBusRun = 10;
// Script status codes, looked at only when status.error is not 0. kNotConfirmed also serves as a
// bound in WriteUoc3Register and LeaveTopPm, so its numeric order matters, not just its identity.
constexpr std::uint16_t kNoChipAnswered = 4;
constexpr std::uint16_t kNotConfirmed = 6;

// The length comes from the array type, so the closing 00 is sent with the script.
template <std::size_t N>
LinkStatus Upload(ProgrammerLink& link, const std::array<std::uint8_t, N>& script) {
  return LinkUploadBlock(link, script.data(), script.size());
}

// The caller must have uploaded the script already. A result of kOk says only that the exchanges
// worked; how the script itself ended is in status, which the caller has to check.
LinkStatus PrepareBusAndRun(ProgrammerLink& link, ScriptStatus& status) {
  if (const LinkStatus s = SetControlState(link, kStateBusPrepare); s != LinkStatus::kOk) return s;
  if (const LinkStatus s = SetControlState(link, kStateBusRun); s != LinkStatus::kOk) return s;
  return RunI2cScript(link, status);
}

template <class Attempt>
LinkStatus EnterWithRetry(ProgrammerLink& link, const SpmPresets& presets, Attempt attempt) {
  // A programming session starts from purged queues, and so does every new
  // try at it: a refused entry may leave the device in any state.
  link.SetQueuesSettled(false);
  if (const LinkStatus s = ApplyMasterRate(link, presets.masterRate); s != LinkStatus::kOk) return s;
  const unsigned attempts = unsigned{presets.loginRepeats} + 1;
  LinkStatus result = LinkStatus::kOk;
  for (unsigned n = 1; n <= attempts; ++n) {
    // Long login series must not look like a hung worker.
    link.ResetWatchdog();
    if (n > 1) link.SetQueuesSettled(false);
    result = attempt(link);
    if (!IsChipAbsence(result)) return result;
    if (n < attempts && !link.TheClock().SleepMs(presets.loginDelay, link.Stop())) {
      return LinkStatus::kSynchronization;
    }
  }
  return result;
}

}  // namespace

// Entry is proven in three steps: the script ran without error, it received exactly two bytes, and
// these are 0x80 and 0x67. The 0x67 is the value the script sent after 0x81 shortly before reading
// it back.
LinkStatus EnterTopPm(ProgrammerLink& link) {
  if (const LinkStatus s = Upload(link, kTopEntryScript); s != LinkStatus::kOk) return s;
  ScriptStatus status;
  if (const LinkStatus s = PrepareBusAndRun(link, status); s != LinkStatus::kOk) return s;
  if (status.error != 0)
    return status.code == kNoChipAnswered ? LinkStatus::kChipNotFound : LinkStatus::kBusFailure;
  if (status.received != kTopConfirmation.size()) return LinkStatus::kBusFailure;
  std::array<std::uint8_t, kTopConfirmation.size()> answer{};
  if (const LinkStatus s = ReadScriptData(link, answer.data(), answer.size()); s != LinkStatus::kOk) return s;
  return answer == kTopConfirmation ? LinkStatus::kOk : LinkStatus::kNoProgrammingMode;
}

LinkStatus EnterUoc3Pm(ProgrammerLink& link) {
  if (const LinkStatus s = Upload(link, kUoc3EntryScript); s != LinkStatus::kOk) return s;
  ScriptStatus status;
  if (const LinkStatus s = PrepareBusAndRun(link, status); s != LinkStatus::kOk) return s;
  if (status.error == 0) return LinkStatus::kOk;
  if (status.code == kNoChipAnswered) return LinkStatus::kChipNotFound;
  return status.code == kNotConfirmed ? LinkStatus::kNoProgrammingMode : LinkStatus::kBusFailure;
}

// Runs the script without the two control states that the entry functions set first. Errors are
// also sorted differently: code 4 is a missing chip, other codes below 6 are bus failures, and 6
// or more means no programming mode. Code 7 therefore gives kNoProgrammingMode here but
// kBusFailure in EnterUoc3Pm.
LinkStatus WriteUoc3Register(ProgrammerLink& link, std::uint8_t reg, std::uint8_t value) {
  std::array<std::uint8_t, kUoc3RegisterScript.size()> script = kUoc3RegisterScript;
  script[kRegisterAt] = reg;
  script[kValueAt] = value;
  if (const LinkStatus s = Upload(link, script); s != LinkStatus::kOk) return s;
  ScriptStatus status;
  if (const LinkStatus s = RunI2cScript(link, status); s != LinkStatus::kOk) return s;
  if (status.error == 0) return LinkStatus::kOk;
  if (status.code == kNoChipAnswered) return LinkStatus::kChipNotFound;
  return status.code < kNotConfirmed ? LinkStatus::kBusFailure : LinkStatus::kNoProgrammingMode;
}

LinkStatus LeaveTopPm(ProgrammerLink& link) {
  LinkStatus result = Upload(link, kTopExitScript);
  ScriptStatus status;
  if (result == LinkStatus::kOk) result = RunI2cScript(link, status);
  // Only status codes up to 6 mean that the exit failed on the bus.
  if (result == LinkStatus::kOk && status.error != 0 && status.code <= kNotConfirmed) {
    result = LinkStatus::kBusFailure;
  }
  // Chip absence does not end the exit: the idle state is still set, and its result replaces the
  // absence. Any other failure returns here without setting it.
  if (result != LinkStatus::kOk && !IsChipAbsence(result)) return result;
  return SetIdleState(link);
}

LinkStatus EnterTopPmWithRetry(ProgrammerLink& link, const SpmPresets& presets) {
  return EnterWithRetry(link, presets, EnterTopPm);
}

LinkStatus EnterUoc3PmWithRetry(ProgrammerLink& link, const SpmPresets& presets) {
  return EnterWithRetry(link, presets, EnterUoc3Pm);
}

}  // namespace korvane
