// Read, Blank, Write and Verify for UOC-Top Painter (and Painter1-Top): code,
// 12-bit char and P26 memory moved in programming mode with SPM transfers,
// in the UOC-group image layout. The char words 2558, 2559, 3070 and 3071
// carry the chip's identification: Blank and Verify leave them out and Write
// puts the chip's own values into the image before programming.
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

constexpr FamilyMask kPainterMask = kFamilyTopPainter;
constexpr TextId kModeLine{10600};

enum AreaIndex : std::uint8_t {
  kCodeArea = AreaChoice::kCode,
  kCharArea = AreaChoice::kChar,
  kP26Area = AreaChoice::kP26
};

struct SpmBlock {
  SpmOperation operation;
  std::uint8_t selector;
  std::uint16_t count;  // in units of the operation; always 1024 bytes
};

struct PainterArea {
  MemoryArea choice;  // the bit of the area choice that selects it
  std::uint32_t blockUnits;
  SpmBlock read;
  SpmBlock write;
  std::array<TextId, 4> statusTexts;  // by AreaStep
  std::array<TextId, 4> logTexts;     // by AreaStep, filled with the size
  TextId failureText;
  TextId mismatchText;
};

constexpr std::array<PainterArea, 3> kAreas = {{
    {MemoryArea::kCode,
     1024,
     {SpmOperation::kReadBytes, 0x0C, 1024},
     {SpmOperation::kWriteCode, 0x88, 8},
     {TextId{10645}, TextId{10647}, TextId{10649}, TextId{10651}},
     {TextId{10646}, TextId{10648}, TextId{10650}, TextId{10652}},
     TextId{10640},
     TextId{10641}},
    {MemoryArea::kChar,
     512,
     {SpmOperation::kReadWords, 0x14, 512},
     {SpmOperation::kWriteChar, 0x90, 8},
     {TextId{10672}, TextId{10674}, TextId{10676}, TextId{10678}},
     {TextId{10673}, TextId{10675}, TextId{10677}, TextId{10679}},
     TextId{10670},
     TextId{10671}},
    {MemoryArea::kP26,
     1024,
     {SpmOperation::kReadBytes, 0x1C, 1024},
     {SpmOperation::kWriteP26, 0x98, 16},
     {TextId{10702}, TextId{10704}, TextId{10706}, TextId{10708}},
     {TextId{10703}, TextId{10705}, TextId{10707}, TextId{10709}},
     TextId{10700},
     TextId{10701}},
}};

constexpr std::uint32_t kBlockBytes = 1024;
// The address field of a transfer is 16 bits: code beyond it cannot be
// reached, and would wrap onto the chip's first bytes.
constexpr std::uint32_t kCodeReach = 0x10000;

// The link's high part of a char word has its value in the low four bits;
// the image keeps that byte as the chip delivers it.

// High part and low byte as one 12-bit value.
std::uint32_t CharValue(std::uint8_t high, std::uint8_t low) {
  return ((std::uint32_t{high} << 8) | low) & kCharBits;
}

class PainterRun : public FamilyRun {
 public:
  explicit PainterRun(EngineContext& context)
      : FamilyRun(context),
        blocks_{.places = {.image = image_, .words = words_, .scratch = scratch_.data()},
                .chip = [this](std::size_t area, bool write, std::uint8_t* buffer,
                               std::uint32_t offset) { return Transfer(area, write, buffer, offset); },
                .checkChar = [this](bool verify, std::uint32_t index, std::uint32_t units,
                                    MismatchList& list) { CheckCharBlock(verify, index, units, list); }} {
    // A broken link after a failed block still tries to leave programming
    // mode; the mismatch limit ends the command without leaving it.
    exits_.leaveAfterLinkFailure = LeaveTopPm;
  }

  LinkStatus Run() {
    return OpenAndDispatch(context_, kModeLine, context_.fileImage, context_.fileImage.size(),
                           FamilyCommands{.read = [this] { return Read(); },
                                          .blank = [this] { return Blank(); },
                                          .erase = nullptr,
                                          .writeOrVerify = [this] { return WriteOrVerify(); }});
  }

 private:
  void ReadPresets() { areas_ = ReadAreaChoice(context_, kCodeReach, kUocGroupCharCapacity); }

  LinkStatus Transfer(std::size_t area, bool write, std::uint8_t* buffer, std::uint32_t offset) {
    const SpmBlock& block = write ? kAreas[area].write : kAreas[area].read;
    return SpmTransfer(link_, block.operation, buffer, block.selector, static_cast<std::uint16_t>(offset),
                       block.count);
  }

  AreaPlan AreaFor(std::size_t area, AreaStep step) const {
    const PainterArea& a = kAreas[area];
    return AreaPlan{.statusText = a.statusTexts[step],
                    .logText = a.logTexts[step],
                    .failureText = a.failureText,
                    .mismatchText = a.mismatchText,
                    .size = areas_.Size(area),
                    .blockSize = a.blockUnits,
                    .addressScale = 1,
                    .outcomeArea = area};
  }

  // Every selected area in order; moves each block between the chip and
  // its home (Read, Write) or scratch (Blank, Verify).
  CommandEnd Areas(AreaStep step) {
    return MoveUocGroupAreas(
        context_, step, areas_, [this, step](std::size_t area) { return AreaFor(area, step); }, exits_,
        blocks_);
  }

  // Blank against 0xFFF, Verify against the image; only the low four bits
  // of a high part count, and the identification words are the chip's own.
  void CheckCharBlock(bool verify, std::uint32_t index, std::uint32_t units, MismatchList& list) {
    for (std::uint32_t i = 0; i < units; ++i) {
      const std::uint32_t k = index + i;
      if (IsSignatureCharWord(k)) continue;
      const std::uint32_t read = CharValue(scratch_[std::size_t{2} * i], scratch_[std::size_t{2} * i + 1]);
      const std::uint32_t expected =
          verify ? CharValue(image_[kCharHighPlane + k], image_[kCharLowPlane + k]) : kCharBits;
      if (read != expected && list.Add(k, read, expected)) return;
    }
  }

  LinkStatus EnterChip() {
    if (const LinkStatus s = CheckSignature(context_, kPainterMask); s != LinkStatus::kOk) return s;
    return EnterTopPmWithRetry(link_, context_.panel.ReadSpmPresets());
  }

  LinkStatus Read() {
    ReadPresets();
    if (const LinkStatus s = EnterChip(); s != LinkStatus::kOk) return s;
    if (auto end = ReadOnceOrTwice(
            context_, [this] { return ReadAreas(); }, UocGroupReadingAreas(areas_)))
      return *end;
    if (const LinkStatus s = LeaveTopPm(link_); s != LinkStatus::kOk) return s;
    return SaveReadAndComplete(context_, kPainterMask);
  }

  // The chosen areas into the file image.
  CommandEnd ReadAreas() {
    if (auto end = Areas(kReadStep)) return end;
    if (areas_.takes[kCharArea]) {
      for (std::uint32_t k = 0; k < areas_.charSize; ++k) {
        image_[kCharLowPlane + k] = words_[std::size_t{2} * k + 1];
        image_[kCharHighPlane + k] = words_[std::size_t{2} * k];
      }
    }
    return std::nullopt;
  }

  LinkStatus Blank() {
    ReadPresets();
    if (const LinkStatus s = EnterChip(); s != LinkStatus::kOk) return s;
    if (auto end = Areas(kBlankStep)) return *end;
    return LeaveAndComplete(context_, LeaveTopPm);
  }

  FamilyChecks Checks() {
    FamilyChecks checks{};
    checks.mask = kPainterMask;
    checks.hasSizes = true;
    checks.codeSizeWord = 15;
    checks.charSizeWord = 16;
    checks.p26Word = 17;
    checks.writeNeedsSizes = true;
    checks.capacityTexts = {TextId{10632}, TextId{10633}, TextId{10634}};
    checks.dumpImageSize = kUocGroupImageSize;
    // Verify reads them too, though only a Write uses them.
    checks.readChipSignature = [this](ChipSignature& chip) {
      return ReadTopSignature(link_, context_.panel.ReadSpmPresets(), chip);
    };
    checks.featuresDiffer = [](const ChipSignature& image, const ChipSignature& chip) {
      constexpr std::size_t first = ChipSignature::kTopPainterGroup;
      return image.words[first] != chip.words[first] || image.words[first + 1] != chip.words[first + 1];
    };
    checks.keepChipWords = [this](const ChipSignature& chip, bool write, bool) {
      if (write) KeepIdentification(chip);
    };
    return checks;
  }

  // The signature read delivers each word with the char word's low byte in
  // its high byte and the high part in its low byte.
  void KeepIdentification(const ChipSignature& chip) {
    for (std::size_t i = 0; i < kSignatureCharWords.size(); ++i) {
      const std::uint16_t w = chip.words[ChipSignature::kTopPainterGroup + i];
      const std::uint32_t k = kSignatureCharWords[i];
      image_[kCharLowPlane + k] = static_cast<std::uint8_t>(w >> 8);
      image_[kCharHighPlane + k] = static_cast<std::uint8_t>(w) | kCharHighFill;
    }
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
    const std::uint32_t blockWords = (areas_.charSize + kAreas[kCharArea].blockUnits - 1) /
                                     kAreas[kCharArea].blockUnits * kAreas[kCharArea].blockUnits;
    for (std::uint32_t k = 0; k < blockWords; ++k) {
      words_[std::size_t{2} * k] = image_[kCharLowPlane + k];
      words_[std::size_t{2} * k + 1] = image_[kCharHighPlane + k] | kCharHighFill;
    }
    context_.console.AppendLog(kLineEnd);
    LinkStatus s = EnterTopPmWithRetry(link_, context_.panel.ReadSpmPresets());
    if (s == LinkStatus::kOk) s = SetControlState(link_, kControlWriting);
    if (s != LinkStatus::kOk) return s;
    if (auto end = Areas(kWriteStep)) return end;
    s = SetControlState(link_, kControlWritten);
    if (s == LinkStatus::kOk) s = LeaveTopPm(link_);
    if (s != LinkStatus::kOk) return s;
    return std::nullopt;
  }

  // The verify comparison from the signature check on; a Write ends here too.
  LinkStatus CompareAreas() {
    context_.console.AppendLog(kLineEnd);
    if (const LinkStatus s = EnterChip(); s != LinkStatus::kOk) return s;
    if (auto end = Areas(kVerifyStep)) return *end;
    return CompareEnding(context_, LeaveTopPm);
  }

  std::array<std::uint8_t, kBlockBytes> scratch_{};
  UocGroupBlocks blocks_;
  AreaChoice areas_;
};

}  // namespace

LinkStatus RunTopPainterSequence(EngineContext& context, unsigned /*mask*/) {
  PainterRun run(context);
  return run.Run();
}

}  // namespace korvane
