// Read, Blank, Write and Verify for UOC-Top Fighter 80K (and Leader-Top): one
// memory of 20480 double words in programming mode, always moved whole; the
// code-size, char-size and area presets play no part. The last two double
// words carry the chip's identification: Blank leaves them out and Write puts
// the chip's own values back into the image before programming.
#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/family_sequences.h"
#include "engine/image_loading.h"
#include "engine/log_line_end.h"
#include "engine/operation_frame.h"
#include "engine/signature_scan.h"
#include "link/link.h"

namespace korvane {

namespace {

constexpr FamilyMask kFighterMask = kFamilyTopFighter;
constexpr TextId kModeLine{10550};

constexpr std::uint32_t kDoubleWords = 20480;
constexpr std::uint32_t kBlockDoubles = 256;
constexpr std::uint32_t kBytesPerDouble = 4;
constexpr std::uint32_t kImageBytes = kDoubleWords * kBytesPerDouble;
static_assert(kImageBytes == kTopFighterImageSize);

// A block is read as 256 units of one double word and written as 8 units of
// 128 bytes; the address is the index of its first double word.
constexpr std::uint8_t kReadSelector = 0x0C;
constexpr std::uint8_t kWriteSelector = 0x88;
constexpr std::uint16_t kWriteUnits = 8;

// Double words 20478 and 20479.
constexpr std::uint32_t kIdentificationFirst = 20478;
// Where each signature word of the chip sits in the image, little-endian.
struct IdentificationWord {
  std::size_t signatureWord;
  std::uint32_t imageOffset;
};
constexpr std::array<IdentificationWord, 4> kIdentification = {{
    {ChipSignature::kTopFighterGroup + 3, 0x13FF8},
    {ChipSignature::kTopFighterGroup + 2, 0x13FFA},
    {ChipSignature::kTopFighterGroup + 0, 0x13FFC},
    {ChipSignature::kTopFighterGroup + 1, 0x13FFE},
}};

constexpr std::uint32_t kErasedDouble = 0xFFFFFFFF;

constexpr TextId kFailureLine{10570};
constexpr TextId kMismatchLine{10571};
constexpr TextId kReadingDifference{22477};

struct FighterStep {
  TextId statusText;
  TextId logText;  // filled with the double-word count
};
constexpr FighterStep kRead{TextId{10572}, TextId{10573}};
constexpr FighterStep kBlank{TextId{10574}, TextId{10575}};
constexpr FighterStep kWrite{TextId{10576}, TextId{10577}};
constexpr FighterStep kVerify{TextId{10578}, TextId{10579}};

// The four link bytes of a double word, as the operator is shown them.
std::uint32_t DoubleAt(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

// Read and Write end the area only after leaving programming mode.
AreaPlan AreaFor(const FighterStep& step, bool familyEndsArea) {
  return AreaPlan{.statusText = step.statusText,
                  .logText = step.logText,
                  .failureText = kFailureLine,
                  .mismatchText = kMismatchLine,
                  .size = kDoubleWords,
                  .blockSize = kBlockDoubles,
                  .addressScale = kBytesPerDouble,
                  .outcomeArea = 0,
                  .familyEndsArea = familyEndsArea};
}

class FighterRun : public FamilyRun {
 public:
  explicit FighterRun(EngineContext& context) : FamilyRun(context) {
    // A broken link after a failed block still tries to leave programming
    // mode; the mismatch limit ends the command without leaving it.
    exits_.leaveAfterLinkFailure = LeaveTopPm;
  }

  LinkStatus Run() {
    return OpenAndDispatch(context_, kModeLine, context_.fileImage, kImageBytes,
                           FamilyCommands{.read = [this] { return Read(); },
                                          .blank = [this] { return Blank(); },
                                          .erase = nullptr,
                                          .writeOrVerify = [this] { return WriteOrVerify(); }});
  }

 private:
  LinkStatus Enter() { return EnterTopPmWithRetry(link_, context_.panel.ReadSpmPresets()); }

  LinkStatus ReadBlock(std::uint8_t* into, std::uint32_t first) {
    return SpmTransfer(link_, SpmOperation::kReadTop, into, kReadSelector, static_cast<std::uint16_t>(first),
                       kBlockDoubles);
  }

  LinkStatus Read() {
    if (const LinkStatus s = CheckSignature(context_, kFighterMask); s != LinkStatus::kOk) return s;
    const ReadingArea memory = WholeMemoryReadingArea(kReadingDifference, kDoubleWords, kBytesPerDouble);
    if (auto end = ReadOnceOrTwice(context_, [this] { return ReadMemory(); }, {&memory, 1})) return *end;
    return SaveReadAndComplete(context_, kFighterMask);
  }

  // The whole memory into the file image, in and out of programming mode.
  CommandEnd ReadMemory() {
    const AreaPlan area = AreaFor(kRead, true);
    BeginArea(context_, area);
    if (const LinkStatus s = Enter(); s != LinkStatus::kOk) return s;
    if (auto end = MoveBlocks(context_, area, exits_, [this](std::uint32_t first, MismatchList&) {
          return ReadBlock(image_ + std::size_t{kBytesPerDouble} * first, first);
        })) {
      return end;
    }
    if (const LinkStatus s = LeaveTopPm(link_); s != LinkStatus::kOk) return s;
    EndArea(context_);
    return std::nullopt;
  }

  // Blank and Verify leave the chip in programming mode; the next command
  // enters it afresh.
  LinkStatus Blank() {
    if (const LinkStatus s = CheckSignature(context_, kFighterMask); s != LinkStatus::kOk) return s;
    if (const LinkStatus s = Enter(); s != LinkStatus::kOk) return s;
    if (auto end = MoveArea(
            context_, AreaFor(kBlank, false), exits_,
            [this](std::uint32_t first, MismatchList& list) { return CheckBlock(first, list, false); })) {
      return *end;
    }
    return LeaveAndComplete(context_, nullptr);
  }

  // Reads the block at first into the chip image and lists its double words
  // that differ from the image (Verify, all of them) or are not erased
  // (Blank, the identification left out).
  LinkStatus CheckBlock(std::uint32_t first, MismatchList& list, bool verify) {
    std::uint8_t* read = words_ + std::size_t{kBytesPerDouble} * first;
    const LinkStatus s = ReadBlock(read, first);
    if (s != LinkStatus::kOk) return s;
    const std::uint32_t last =
        verify ? first + kBlockDoubles : std::min(first + kBlockDoubles, kIdentificationFirst);
    for (std::uint32_t d = first; d < last; ++d) {
      const std::size_t at = std::size_t{kBytesPerDouble} * d;
      const std::uint32_t chip = DoubleAt(words_ + at);
      const std::uint32_t expected = verify ? DoubleAt(image_ + at) : kErasedDouble;
      if (chip != expected && list.Add(static_cast<std::uint32_t>(at), chip, expected)) break;
    }
    return s;
  }

  FamilyChecks Checks() {
    FamilyChecks checks{};
    checks.mask = kFighterMask;
    checks.dumpImageSize = kImageBytes;
    // Only a Write looks at the chip before its blocks.
    checks.readChipSignature = [this](ChipSignature& chip) {
      if (context_.Pending() != OperatorCommand::kWrite) return LinkStatus::kOk;
      if (const LinkStatus s = CheckSignature(context_, kFighterMask); s != LinkStatus::kOk) return s;
      return ReadTopSignature(link_, context_.panel.ReadSpmPresets(), chip);
    };
    checks.featuresDiffer = [](const ChipSignature& image, const ChipSignature& chip) {
      const auto first = ChipSignature::kTopFighterGroup;
      return !std::equal(image.words.begin() + first, image.words.begin() + first + 4,
                         chip.words.begin() + first);
    };
    checks.keepChipWords = [this](const ChipSignature& chip, bool write, bool) {
      if (write) KeepIdentification(chip);
    };
    return checks;
  }

  void KeepIdentification(const ChipSignature& chip) {
    for (const IdentificationWord& id : kIdentification) {
      const std::uint16_t w = chip.words[id.signatureWord];
      image_[id.imageOffset] = static_cast<std::uint8_t>(w);
      image_[id.imageOffset + 1] = static_cast<std::uint8_t>(w >> 8);
    }
  }

  LinkStatus WriteOrVerify() {
    return RunWriteOrVerify(context_, Checks(),
                            WriteVerifySteps{.write = [this] { return WriteMemory(); },
                                             .prepareVerify = [] { return LinkStatus::kOk; },
                                             .compare = [this] { return CompareMemory(); }});
  }

  CommandEnd WriteMemory() {
    context_.console.AppendLog(kLineEnd);
    const AreaPlan area = AreaFor(kWrite, true);
    BeginArea(context_, area);
    LinkStatus s = CheckSignature(context_, kFighterMask);
    if (s == LinkStatus::kOk) s = Enter();
    if (s == LinkStatus::kOk) s = SetControlState(link_, kControlWriting);
    if (s != LinkStatus::kOk) return s;
    // The programmer leaves control state 2 before a failed block is told.
    FrameExits writeExits = exits_;
    writeExits.beforeFailureLine = [this] { return SetControlState(link_, kControlWritten); };
    if (auto end = MoveBlocks(context_, area, writeExits, [this](std::uint32_t first, MismatchList&) {
          return SpmTransfer(link_, SpmOperation::kWriteFighter,
                             image_ + std::size_t{kBytesPerDouble} * first, kWriteSelector,
                             static_cast<std::uint16_t>(first), kWriteUnits);
        })) {
      return end;
    }
    s = SetControlState(link_, kControlWritten);
    if (s == LinkStatus::kOk) s = LeaveTopPm(link_);
    if (s != LinkStatus::kOk) return s;
    EndArea(context_);
    return std::nullopt;
  }

  // The verify comparison from the signature check on; a Write ends here
  // too. Every double word counts, the identification included.
  LinkStatus CompareMemory() {
    context_.console.AppendLog(kLineEnd);
    if (const LinkStatus s = CheckSignature(context_, kFighterMask); s != LinkStatus::kOk) return s;
    if (const LinkStatus s = Enter(); s != LinkStatus::kOk) return s;
    if (auto end = MoveArea(
            context_, AreaFor(kVerify, false), exits_,
            [this](std::uint32_t first, MismatchList& list) { return CheckBlock(first, list, true); })) {
      return *end;
    }
    return LeaveAndComplete(context_, nullptr);
  }
};

}  // namespace

LinkStatus RunTopFighterSequence(EngineContext& context, unsigned /*mask*/) {
  FighterRun run(context);
  return run.Run();
}

}  // namespace korvane
