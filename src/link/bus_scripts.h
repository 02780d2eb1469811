#pragma once
// Bus scripts run by the programmer against the chip, programming-mode entry
// and exit, and the signature reads of every family group.

#include <cstdint>

#include "core/chip_types.h"
#include "link/programmer_link.h"

namespace korvane {

struct ScriptStatus {
  std::uint16_t code = 0;      // 4: no chip answered
  std::uint16_t received = 0;  // bytes the script received
  std::uint8_t error = 0;      // 0: ran without error
};

LinkStatus RunI2cScript(ProgrammerLink& link, ScriptStatus& status);
LinkStatus QueryScriptStatus(ProgrammerLink& link, ScriptStatus& status);
LinkStatus ReadScriptData(ProgrammerLink& link, std::uint8_t* buffer, std::uint16_t length);

LinkStatus EnterTopPm(ProgrammerLink& link);
LinkStatus EnterUoc3Pm(ProgrammerLink& link);
LinkStatus EnterTopPmWithRetry(ProgrammerLink& link, const SpmPresets& presets);
LinkStatus EnterUoc3PmWithRetry(ProgrammerLink& link, const SpmPresets& presets);
LinkStatus LeaveTopPm(ProgrammerLink& link);
LinkStatus WriteUoc3Register(ProgrammerLink& link, std::uint8_t reg, std::uint8_t value);

LinkStatus ReadUocSignature(ProgrammerLink& link, ChipSignature& signature);
LinkStatus ReadLeaderSignature(ProgrammerLink& link, ChipSignature& signature);
LinkStatus ReadTopSignature(ProgrammerLink& link, const SpmPresets& presets, ChipSignature& signature);
LinkStatus ReadUoc3Signature(ProgrammerLink& link, const SpmPresets& presets, ChipSignature& signature);

// A status of 5, 6 or 7: the chip of this family did not answer.
constexpr bool IsChipAbsence(LinkStatus status) {
  return status == LinkStatus::kBusFailure || status == LinkStatus::kChipNotFound ||
         status == LinkStatus::kNoProgrammingMode;
}

}  // namespace korvane
