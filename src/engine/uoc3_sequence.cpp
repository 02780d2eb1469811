// Read, Blank, Erase, Write and Verify for UOC-III / UOC-V (and Painter-3,
// Painter-5, LOC-I, LOC-II): code, 16-bit char and P26 flash moved in
// programming mode with SPM operations 1 and 2, in the UOC-group image
// layout. The flash only clears bits when written, so a Write programs what
// the file holds only over an erased chip; Erase sets whole blocks back to
// all ones through the chip's erase registers.
#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/area_choice.h"
#include "engine/family_sequences.h"
#include "engine/image_loading.h"
#include "engine/log_line_end.h"
#include "engine/operation_frame.h"
#include "engine/signature_scan.h"
#include "link/link.h"

namespace korvane {

namespace {

constexpr FamilyMask kUoc3Mask = kFamilyUoc3;
constexpr TextId kModeLine{10750};

enum AreaIndex : std::uint8_t {
  kCodeArea = AreaChoice::kCode,
  kCharArea = AreaChoice::kChar,
  kP26Area = AreaChoice::kP26
};

// One SPM block: operation 1 moves count x 16 bytes, operation 2 count x 256.
struct SpmBlock {
  SpmOperation operation;
  std::uint16_t count;
};
constexpr SpmBlock kReadBlock{SpmOperation::kReadUoc3, 64};   // 1024 bytes
constexpr SpmBlock kWriteBlock{SpmOperation::kWriteUoc3, 2};  // 512 bytes
constexpr std::uint32_t kReadBlockBytes = 1024;
constexpr std::uint32_t kWriteBlockBytes = 512;
// Block addresses count 16-byte units.
constexpr std::uint32_t kAddressUnitBytes = 16;

struct Uoc3Area {
  std::uint32_t unitBytes;  // 1 for bytes, 2 for char words
  std::uint16_t addressBase;
  std::uint8_t readSelector;
  std::uint8_t writeSelector;
  std::array<TextId, 5> statusTexts;  // by AreaStep
  std::array<TextId, 5> logTexts;     // by AreaStep; all but Erase filled with the size
  TextId failureText;
  TextId mismatchText;
  // Erase: the register and the value of its first step; the steps count up
  // from there (code: one per 32 KiB block, from the code size).
  std::uint8_t eraseRegister;
  std::uint8_t firstEraseValue;
  std::uint32_t eraseSteps;
};

// By AreaIndex: unit, block address base, read and write selectors, texts, erase steps.
constexpr std::array<Uoc3Area, 3> kAreas = {{
    // Code: byte offset / 16; erase register 0x44 = block number, one 32 KiB block each.
    {1,
     0x0000,
     0xC0,
     0x80,
     {TextId{10802}, TextId{10804}, TextId{10806}, TextId{10808}, TextId{10810}},
     {TextId{10803}, TextId{10805}, TextId{10807}, TextId{10809}, TextId{10811}},
     TextId{10800},
     TextId{10801},
     0x44,
     0,
     0},
    // Char: word index / 8; erase register 0x53 = 0, once for the whole memory.
    {2,
     0x0000,
     0xD3,
     0x93,
     {TextId{10842}, TextId{10844}, TextId{10846}, TextId{10848}, TextId{10850}},
     {TextId{10843}, TextId{10845}, TextId{10847}, TextId{10849}, TextId{10851}},
     TextId{10840},
     TextId{10841},
     0x53,
     0,
     1},
    // P26: 0x4100 + byte offset / 16; erase register 0x42 = 8, 9 and 10 in turn.
    {1,
     0x4100,
     0xC2,
     0x82,
     {TextId{10882}, TextId{10884}, TextId{10886}, TextId{10888}, TextId{10890}},
     {TextId{10883}, TextId{10885}, TextId{10887}, TextId{10889}, TextId{10891}},
     TextId{10880},
     TextId{10881},
     0x42,
     8,
     3},
}};

constexpr std::uint32_t kCodeEraseBlock = 32768;
constexpr std::uint32_t kEraseWaitMs = 400;

constexpr std::uint32_t kErasedWord = 0xFFFF;

class Uoc3Run : public FamilyRun {
 public:
  explicit Uoc3Run(EngineContext& context)
      : FamilyRun(context),
        blocks_{.places = {.image = image_, .words = words_, .scratch = scratch_.data()},
                .chip = [this](std::size_t area, bool write, std::uint8_t* buffer,
                               std::uint32_t offset) { return Transfer(area, write, buffer, offset); },
                .checkChar = [this](bool verify, std::uint32_t index, std::uint32_t units,
                                    MismatchList& list) { CheckCharBlock(verify, index, units, list); }} {
    // A broken link leaves programming mode after the failure line; the
    // mismatch limit ends the command still in it.
    exits_.leaveAfterLinkFailure = SetIdleState;
  }

  LinkStatus Run() {
    return OpenAndDispatch(context_, kModeLine, context_.fileImage, context_.fileImage.size(),
                           FamilyCommands{.read = [this] { return Read(); },
                                          .blank = [this] { return Blank(); },
                                          .erase = [this] { return Erase(); },
                                          .writeOrVerify = [this] { return WriteOrVerify(); }});
  }

 private:
  void ReadPresets() { areas_ = ReadAreaChoice(context_, kUocGroupCodeCapacity, kUocGroupCharCapacity); }

  static std::uint32_t BlockUnits(std::size_t area, bool write) {
    return (write ? kWriteBlockBytes : kReadBlockBytes) / kAreas[area].unitBytes;
  }

  LinkStatus Transfer(std::size_t area, bool write, std::uint8_t* buffer, std::uint32_t offset) {
    const Uoc3Area& a = kAreas[area];
    const SpmBlock& block = write ? kWriteBlock : kReadBlock;
    const auto address = static_cast<std::uint16_t>(a.addressBase + offset * a.unitBytes / kAddressUnitBytes);
    return SpmTransfer(link_, block.operation, buffer, write ? a.writeSelector : a.readSelector, address,
                       block.count);
  }

  AreaPlan AreaFor(std::size_t area, AreaStep step) const {
    const Uoc3Area& a = kAreas[area];
    return AreaPlan{.statusText = a.statusTexts[step],
                    .logText = a.logTexts[step],
                    .failureText = a.failureText,
                    .mismatchText = a.mismatchText,
                    .size = areas_.Size(area),
                    .blockSize = BlockUnits(area, step == kWriteStep),
                    .addressScale = 1,
                    .outcomeArea = area};
  }

  // Every selected area in order, code, char, P26; a value ends the command.
  CommandEnd Areas(AreaStep step) {
    return MoveUocGroupAreas(
        context_, step, areas_, [this, step](std::size_t area) { return AreaFor(area, step); }, exits_,
        blocks_);
  }

  // Blank against 0xFFFF without the identification words; Verify against
  // the image's word (high byte from the high plane).
  void CheckCharBlock(bool verify, std::uint32_t index, std::uint32_t units, MismatchList& list) {
    for (std::uint32_t i = 0; i < units; ++i) {
      const std::uint32_t k = index + i;
      if (!verify && IsSignatureCharWord(k)) continue;  // the chip's identification
      const std::uint32_t read =
          scratch_[std::size_t{2} * i] | std::uint32_t{scratch_[std::size_t{2} * i + 1]} << 8;
      const std::uint32_t expected =
          verify ? std::uint32_t{image_[kCharHighPlane + k]} << 8 | image_[kCharLowPlane + k] : kErasedWord;
      if (read != expected && list.Add(k, read, expected)) return;
    }
  }

  LinkStatus EnterChip() {
    if (const LinkStatus s = CheckSignature(context_, kUoc3Mask); s != LinkStatus::kOk) return s;
    return EnterUoc3PmWithRetry(link_, context_.panel.ReadSpmPresets());
  }

  LinkStatus Read() {
    ReadPresets();
    if (const LinkStatus s = EnterChip(); s != LinkStatus::kOk) return s;
    if (auto end = ReadOnceOrTwice(
            context_, [this] { return ReadAreas(); }, UocGroupReadingAreas(areas_)))
      return *end;
    if (const LinkStatus s = SetIdleState(link_); s != LinkStatus::kOk) return s;
    return SaveReadAndComplete(context_, kUoc3Mask);
  }

  // The chosen areas into the file image.
  CommandEnd ReadAreas() {
    if (auto end = Areas(kReadStep)) return end;
    if (areas_.takes[kCharArea]) {
      for (std::uint32_t k = 0; k < areas_.charSize; ++k) {
        image_[kCharLowPlane + k] = words_[std::size_t{2} * k];
        image_[kCharHighPlane + k] = words_[std::size_t{2} * k + 1];
      }
    }
    return std::nullopt;
  }

  LinkStatus Blank() {
    ReadPresets();
    if (const LinkStatus s = EnterChip(); s != LinkStatus::kOk) return s;
    if (auto end = Areas(kBlankStep)) return *end;
    return LeaveAndComplete(context_, SetIdleState);
  }

  LinkStatus Erase() {
    ReadPresets();
    if (const LinkStatus s = EnterChip(); s != LinkStatus::kOk) return s;
    for (const AreaIndex area : {kCodeArea, kCharArea, kP26Area}) {
      if (!areas_.takes[area]) continue;
      if (auto end = EraseArea(area)) return *end;
    }
    // The chip is not checked afterwards; a Blank does that.
    return LeaveAndComplete(context_, SetIdleState);
  }

  // The area's erase-register steps, each followed by the chip's erase time.
  CommandEnd EraseArea(std::size_t area) {
    const Uoc3Area& a = kAreas[area];
    const std::uint32_t steps = area == kCodeArea ? areas_.codeSize / kCodeEraseBlock : a.eraseSteps;
    OperatorConsole& console = context_.console;
    console.SetStatusText(Text(a.statusTexts[kEraseStep]));
    console.AppendLog(Text(a.logTexts[kEraseStep]));
    // A code preset below one block erases nothing; the bar then has no steps to count.
    console.SetProgress(0, std::max<std::uint32_t>(steps, 1));
    for (std::uint32_t k = 0; k < steps; ++k) {
      if (StopRequestedBeforeBlock(context_)) return LinkStatus::kOk;
      const auto value = static_cast<std::uint8_t>(a.firstEraseValue + k);
      if (const LinkStatus s = WriteUoc3Register(link_, a.eraseRegister, value); s != LinkStatus::kOk)
        return FailedStep(context_, FormatText<10789>(k), s, exits_);
      context_.outcome.chipChanged = true;
      console.SetProgress(k, steps);
      // A wait the stop cut short did not give the chip its erase time:
      // the step is not taken for done.
      if (!context_.clock.SleepMs(kEraseWaitMs, &context_.shared.stopRequest) &&
          StopRequestedBeforeBlock(context_)) {
        return LinkStatus::kOk;
      }
    }
    EndArea(context_);
    return std::nullopt;
  }

  FamilyChecks Checks() {
    FamilyChecks checks{};
    checks.mask = kUoc3Mask;
    checks.hasSizes = true;
    checks.codeSizeWord = 11;
    checks.charSizeWord = 12;
    checks.p26Word = 13;
    checks.writeNeedsSizes = true;
    checks.capacityTexts = {TextId{10780}, TextId{10781}, TextId{10782}};
    checks.dumpImageSize = kUocGroupImageSize;
    // Verify reads them too, though only a Write compares them.
    checks.readChipSignature = [this](ChipSignature& chip) {
      return ReadUoc3Signature(link_, context_.panel.ReadSpmPresets(), chip);
    };
    // The first two identification words; the image keeps all four as the
    // file has them, since this family writes them like any other word.
    checks.featuresDiffer = [](const ChipSignature& image, const ChipSignature& chip) {
      constexpr std::size_t first = ChipSignature::kUoc3Group;
      return image.words[first] != chip.words[first] || image.words[first + 1] != chip.words[first + 1];
    };
    return checks;
  }

  LinkStatus WriteOrVerify() {
    ReadPresets();
    return RunWriteOrVerify(context_, Checks(),
                            WriteVerifySteps{.write = [this] { return WriteAreas(); },
                                             .prepareVerify = [] { return LinkStatus::kOk; },
                                             .compare = [this] { return CompareAreas(); }});
  }

  CommandEnd WriteAreas() {
    // Whole blocks go out, so the last one takes its words from the image too.
    const std::uint32_t blockWords = BlockUnits(kCharArea, true);
    const std::uint32_t words = (areas_.charSize + blockWords - 1) / blockWords * blockWords;
    for (std::uint32_t k = 0; k < words; ++k) {
      words_[std::size_t{2} * k] = image_[kCharLowPlane + k];
      words_[std::size_t{2} * k + 1] = image_[kCharHighPlane + k];
    }
    context_.console.AppendLog(kLineEnd);
    if (const LinkStatus s = EnterUoc3PmWithRetry(link_, context_.panel.ReadSpmPresets());
        s != LinkStatus::kOk)
      return s;
    context_.console.SetProgress(0, 100);
    if (auto end = Areas(kWriteStep)) return end;
    if (const LinkStatus s = SetIdleState(link_); s != LinkStatus::kOk) return s;
    return std::nullopt;
  }

  // The verify comparison from the signature check on; a Write ends here too.
  LinkStatus CompareAreas() {
    context_.console.AppendLog(kLineEnd);
    if (const LinkStatus s = EnterChip(); s != LinkStatus::kOk) return s;
    if (auto end = Areas(kVerifyStep)) return *end;
    return CompareEnding(context_, SetIdleState);
  }

  std::array<std::uint8_t, kReadBlockBytes> scratch_{};
  UocGroupBlocks blocks_;
  AreaChoice areas_;
};

}  // namespace

LinkStatus RunUoc3Sequence(EngineContext& context, unsigned /*mask*/) {
  Uoc3Run run(context);
  return run.Run();
}

}  // namespace korvane
