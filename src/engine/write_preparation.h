#pragma once
// The preparation of a Write or a Verify from the image file, up to the
// first block: loading, the family check, the capacity question, Autopatch,
// the chip's own words put into the image, and the writing-disabled path.
// Every question comes before the chip is written, so a decline leaves the
// chip untouched.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/chip_types.h"
#include "core/status_codes.h"
#include "core/text_table.h"
#include "engine/engine_context.h"

namespace korvane {

enum class PatchOutcome : std::uint8_t {
  kNotNeeded,  // box off, values equal, or a value is 0: nothing said
  kPatched,    // the family has patched the image and logged its patch line
  kNotFound,   // no patch point: the frame asks (Write) or warns (Verify)
};

// What a family tells the preparation. Hooks left empty are skipped.
struct FamilyChecks {
  FamilyMask mask = 0;  // the image's families must be exactly this
  // ScanResult words of the family's code size, char size and P26 flag;
  // hasSizes false for families without them (Leader, Top Fighter).
  bool hasSizes = false;
  std::size_t codeSizeWord = 0;
  std::size_t charSizeWord = 0;
  std::size_t p26Word = 0;
  // Write also refuses (9153 and the question) a zero code or char size.
  bool writeNeedsSizes = false;
  // Texts of the capacity flags 1, 2, 4; flag 8 is always 9154.
  std::array<TextId, 3> capacityTexts{};

  // Reads the chip's signature words (the family's link steps, leaving the
  // chip idle); a failure ends the command with that status.
  std::function<LinkStatus(ChipSignature& chip)> readChipSignature = nullptr;
  // Write only: true sets capacity flag 8 (features or identification differ).
  std::function<bool(const ChipSignature& image, const ChipSignature& chip)> featuresDiffer = nullptr;
  // Autopatch; write tells Write from Verify, scan is the image's.
  std::function<PatchOutcome(const ChipSignature& image, const ChipSignature& chip, const ScanResult& scan,
                             bool write)>
      autopatch = nullptr;
  // Puts the chip's own words into the image (patched: the Autopatch applied).
  std::function<void(const ChipSignature& chip, bool write, bool patched)> keepChipWords = nullptr;
  // Bytes SaveImageAsBin saves when writing is disabled.
  std::uint32_t dumpImageSize = 0;
};

// What a prepared command knows afterwards.
struct Preparation {
  ChipSignature image{};
  ChipSignature chip{};
  ScanResult scan{};
  bool familyMismatchAccepted = false;
  bool patched = false;
};

// Runs the steps for the pending Write or Verify. Empty: go on to the
// chip (for a Write, writing is enabled). A value: the command is over
// (declined, saved instead of writing, or a failed link step) and the
// sequence returns it.
std::optional<LinkStatus> PrepareWriteOrVerify(EngineContext& context, const FamilyChecks& checks,
                                               Preparation& prepared);

// The single steps, for a family whose order departs from the above.
// Loading and the family check (steps 1-2).
std::optional<LinkStatus> LoadAndCheckFamily(EngineContext& context, const FamilyChecks& checks, bool write,
                                             Preparation& prepared);
// The capacity flags 1, 2, 4 from the presets against the image's scan.
std::uint32_t CapacityFlags(EngineContext& context, const FamilyChecks& checks, const ScanResult& scan);
// Lists the flags' texts and asks (or answers YES when the family mismatch
// was accepted); nothing when flags is 0.
std::optional<LinkStatus> AskCapacity(EngineContext& context, const FamilyChecks& checks, std::uint32_t flags,
                                      bool familyMismatchAccepted);
// "Dump can't be patched! ": Write asks PromptUnpatchable, Verify goes on.
std::optional<LinkStatus> HandleUnpatchable(EngineContext& context, bool write);
// Writing disabled: asks PromptDumpFile and saves the image instead of
// writing (a value). Empty when writing is enabled.
std::optional<LinkStatus> OfferDumpInsteadOfWrite(EngineContext& context, std::uint32_t imageSize);
// "Yes. " or "No. " into the log; returns answer.
bool EchoAnswer(EngineContext& context, bool answer);

}  // namespace korvane
