// Read, Blank, Write and Verify for UOC-Leader (and Painter-Leader): one
// memory of 0x8000 16-bit words, always moved whole, whatever the area
// choice says. The last eight words belong to the chip: Blank leaves them
// out and Write puts the chip's own values back.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "chipdb/chipdb.h"
#include "engine/family_sequences.h"
#include "engine/image_loading.h"
#include "engine/log_line_end.h"
#include "engine/operation_frame.h"
#include "engine/signature_scan.h"
#include "link/link.h"

namespace korvane {

namespace {

constexpr FamilyMask kLeaderMask = kFamilyLeader;
constexpr std::uint32_t kWordCount = 0x8000;
constexpr std::uint32_t kBlockWords = 256;
// Link addresses are this base plus the word index; the image is addressed by the index alone.
constexpr std::uint32_t kMemoryBase = kCharBase;
// Words 0x7FF8..0x7FFF: the signature words and four more of the chip's own.
constexpr std::uint32_t kChipWordsFirst = 0x7FF8;
// 0x8000 - 0x7FF8 = 8 words, which start at image byte 0xFFF0.
constexpr std::uint32_t kChipWordCount = kWordCount - kChipWordsFirst;
constexpr std::uint32_t kChipWordsOffset = 2 * kChipWordsFirst;  // in the image
// Addresses in the log are byte offsets into the image.
constexpr std::uint32_t kAddressScale = 2;
constexpr std::uint16_t kErasedWord = 0xFFFF;

constexpr TextId kModeLine{10500};
constexpr TextId kFailureLine{10520};
constexpr TextId kMismatchLine{10521};
constexpr TextId kReadingDifference{22476};

// Only kBlank covers less than the whole memory: it stops at word 0x7FF8, ahead of the chip's own
// words.
struct LeaderStep {
  TextId statusText;
  TextId logText;  // filled with the word count
  std::uint32_t words;
};
constexpr LeaderStep kRead{TextId{10522}, TextId{10523}, kWordCount};
constexpr LeaderStep kBlank{TextId{10524}, TextId{10525}, kChipWordsFirst};
constexpr LeaderStep kWrite{TextId{10526}, TextId{10527}, kWordCount};
constexpr LeaderStep kVerify{TextId{10528}, TextId{10529}, kWordCount};

// The initialization sequence's MOV dir,0xA2 becomes MOV dir,#boot value.
constexpr std::uint32_t kPatchedOpcodeAt = 3;
constexpr std::uint8_t kMovDirectImmediate = 0x75;
constexpr std::uint32_t kInitSequenceBytes = 12;

// The image keeps each word low byte first, the link high byte first; this
// turns one order into the other (in place too).
void SwapWordBytes(const std::uint8_t* from, std::uint8_t* to, std::uint32_t words) {
  for (std::uint32_t w = 0; w < words; ++w) {
    // Holding the first byte back is what lets from and to be the same buffer, as in
    // ReadChipOwnWords.
    const std::uint8_t first = from[std::size_t{2} * w];
    to[std::size_t{2} * w] = from[std::size_t{2} * w + 1];
    to[std::size_t{2} * w + 1] = first;
  }
}

// The steps share block size, address scale and outcome slot; only their texts and word counts
// vary. Leader mismatches are counted as code, slot 0.
AreaPlan AreaFor(const LeaderStep& step) {
  return AreaPlan{.statusText = step.statusText,
                  .logText = step.logText,
                  .failureText = kFailureLine,
                  .mismatchText = kMismatchLine,
                  .size = step.words,
                  .blockSize = kBlockWords,
                  .addressScale = kAddressScale,
                  .outcomeArea = 0};
}

// Carries out one Leader command. Data to and from the link passes through words_, high byte
// first, while image_ keeps the file's low-byte-first order. A Read swaps after the transfer and a
// Write before it; the comparison works across both orders without swapping.
class LeaderRun : public FamilyRun {
 public:
  explicit LeaderRun(EngineContext& context) : FamilyRun(context) {
    // When MoveArea ends a command early, the SetIdleState calls that follow it are not reached,
    // so the exit at the mismatch limit gets its own.
    exits_.leaveBeforeTooManyErrors = SetIdleState;
  }

  LinkStatus Run() {
    return OpenAndDispatch(context_, kModeLine, context_.chipImage, kLeaderImageSize,
                           FamilyCommands{.read = [this] { return Read(); },
                                          .blank = [this] { return Blank(); },
                                          .erase = nullptr,  // no Erase on these chips
                                          .writeOrVerify = [this] { return WriteOrVerify(); }});
  }

 private:
  // Reads a full 256 words from word index w, whatever the area's size, so into needs room for 512
  // bytes.
  LinkStatus ReadBlock(std::uint8_t* into, std::uint32_t w) {
    return ReadChipWords(link_, into, kMemoryBase + w, kBlockWords);
  }

  // Read and Blank begin here. A failed preparation skips the signature check, and its status goes
  // back to the caller. The verify comparison gets the same two steps from prepareVerify and
  // CompareMemory.
  LinkStatus PrepareAndCheck() {
    LinkStatus s = PrepareUocTarget(link_);
    if (s == LinkStatus::kOk) s = CheckSignature(context_, kLeaderMask);
    return s;
  }

  LinkStatus Read() {
    if (const LinkStatus s = PrepareAndCheck(); s != LinkStatus::kOk) return s;
    const ReadingArea memory = WholeMemoryReadingArea(kReadingDifference, kWordCount, kAddressScale);
    // A set end returns before SaveReadAndComplete, so a reading that did not run through leaves
    // no dump.
    if (auto end = ReadOnceOrTwice(context_, [this] { return ReadMemory(); }, {&memory, 1})) return *end;
    if (const LinkStatus s = SetIdleState(link_); s != LinkStatus::kOk) return s;
    return SaveReadAndComplete(context_, kLeaderMask);
  }

  // The whole memory into the file image.
  CommandEnd ReadMemory() {
    // w counts words, so the block at 0x100 lands at byte 0x200 of words_. The file image is
    // filled only after the last block has arrived.
    if (auto end = MoveArea(context_, AreaFor(kRead), exits_, [this](std::uint32_t w, MismatchList&) {
          return ReadBlock(words_ + std::size_t{2} * w, w);
        })) {
      return end;
    }
    SwapWordBytes(words_, image_, kWordCount);
    return std::nullopt;
  }

  LinkStatus Blank() {
    if (const LinkStatus s = PrepareAndCheck(); s != LinkStatus::kOk) return s;
    if (auto end = MoveArea(context_, AreaFor(kBlank), exits_, [this](std::uint32_t w, MismatchList& list) {
          const LinkStatus s = ReadBlock(words_, w);
          if (s != LinkStatus::kOk) return s;
          // The last block starts at 0x7F00, so only 0x7FF8 - 0x7F00 = 0xF8 of its words are
          // compared; the chip's eight were read with them but do not count.
          const std::uint32_t count = std::min(kBlockWords, kChipWordsFirst - w);
          for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t read = LinkWord(words_ + std::size_t{2} * i);
            // A true result from Add ends the comparison of this block. The block still returns
            // kOk, because a mismatch is not a link failure.
            if (read != kErasedWord && list.Add(kAddressScale * (w + i), read, kErasedWord)) break;
          }
          return s;
        })) {
      return *end;
    }
    if (const LinkStatus s = SetIdleState(link_); s != LinkStatus::kOk) return s;
    context_.console.AppendLog(Text<9151>());
    return CompletionEnding(context_);
  }

  FamilyChecks Checks() {
    // Supplies what is particular to Leader to the shared write and verify frame. The lambdas
    // capture this, so the checks must not outlive the run.
    FamilyChecks checks{};
    checks.mask = kLeaderMask;
    checks.dumpImageSize = kLeaderImageSize;
    checks.readChipSignature = [this](ChipSignature& chip) { return ReadChipOwnWords(chip); };
    // Only the boot register values are compared; other differences between the two signatures do
    // not count here.
    checks.featuresDiffer = [](const ChipSignature& image, const ChipSignature& chip) {
      return BootRegisterValue(image, kLeaderMask) != BootRegisterValue(chip, kLeaderMask);
    };
    checks.autopatch = [this](const ChipSignature& image, const ChipSignature& chip, const ScanResult&,
                              bool) { return PatchInitSequence(image, chip); };
    checks.keepChipWords = [this](const ChipSignature&, bool write, bool patched) {
      // A Verify without a patch compares the file's own last words.
      if (write || patched) std::copy(chipWords_.begin(), chipWords_.end(), image_ + kChipWordsOffset);
    };
    return checks;
  }

  // The signature, then all eight of the chip's own words in the image's byte order.
  LinkStatus ReadChipOwnWords(ChipSignature& chip) {
    // Each access runs only if the one before it succeeded, and an error returns before the idle
    // state is set.
    LinkStatus s = PrepareUocTarget(link_);
    if (s == LinkStatus::kOk) s = ReadLeaderSignature(link_, chip);
    if (s == LinkStatus::kOk)
      s = ReadChipWords(link_, chipWords_.data(), kMemoryBase + kChipWordsFirst, kChipWordCount);
    if (s != LinkStatus::kOk) return s;
    SwapWordBytes(chipWords_.data(), chipWords_.data(), kChipWordCount);
    return SetIdleState(link_);
  }

  PatchOutcome PatchInitSequence(const ChipSignature& image, const ChipSignature& chip) {
    const std::uint8_t imageValue = BootRegisterValue(image, kLeaderMask);
    const std::uint8_t chipValue = BootRegisterValue(chip, kLeaderMask);
    // A patch needs the option switched on and two boot values that differ and are both non-zero;
    // otherwise the image stays untouched.
    if (!context_.panel.ReadAutopatch() || imageValue == chipValue || imageValue == 0 || chipValue == 0) {
      return PatchOutcome::kNotNeeded;
    }
    PatchPoints points;
    // The search ends at byte 0xFFF0, so the chip's own words cannot be taken for code.
    if (FindPatchPoints(std::span<const std::uint8_t>(image_, kChipWordsOffset), kPatchInitSequence,
                        &points) == 0) {
      return PatchOutcome::kNotFound;
    }
    // The direct-to-direct MOV stores its source before its destination, while the immediate form
    // has the destination first. So 85 A2 dd becomes 75 dd vv, with vv the image's boot value. The
    // destination must move to at[1] before at[2] is overwritten, or it would be lost.
    std::uint8_t* at = image_ + points.initSequenceOffset + kPatchedOpcodeAt;
    at[0] = kMovDirectImmediate;
    at[1] = at[2];
    at[2] = imageValue;
    context_.console.AppendLog(FormatText<10501>(points.initSequenceOffset, kInitSequenceBytes));
    return PatchOutcome::kPatched;
  }

  LinkStatus WriteOrVerify() {
    // The steps are handed over separately, so the comparison does not depend on a write having
    // gone before it.
    WriteVerifySteps steps;
    steps.write = [this] { return WriteMemory(); };
    steps.prepareVerify = [this] { return PrepareUocTarget(link_); };
    steps.compare = [this] { return CompareMemory(); };
    return RunWriteOrVerify(context_, Checks(), steps);
  }

  CommandEnd WriteMemory() {
    // Takes image_ as it stands, so a patch and the chip's own words must already be in place.
    SwapWordBytes(image_, words_, kWordCount);
    LinkStatus s = PrepareUocTarget(link_);
    if (s == LinkStatus::kOk) s = SetControlState(link_, kControlWriting);
    if (s != LinkStatus::kOk) return s;
    context_.console.AppendLog(kLineEnd);
    if (auto end = MoveArea(context_, AreaFor(kWrite), exits_, [this](std::uint32_t w, MismatchList&) {
          return WriteChipWords(link_, words_ + std::size_t{2} * w, kMemoryBase + w, kBlockWords);
        })) {
      return end;
    }
    // Reached only after the whole area has gone out; an early end returns above without setting
    // the written state.
    s = SetControlState(link_, kControlWritten);
    if (s != LinkStatus::kOk) return s;
    return std::nullopt;
  }

  // The verify comparison from the signature check on; a Write ends here too.
  // Every word counts, the chip's own eight included.
  LinkStatus CompareMemory() {
    context_.console.AppendLog(kLineEnd);
    if (const LinkStatus s = CheckSignature(context_, kLeaderMask); s != LinkStatus::kOk) return s;
    if (auto end = MoveArea(context_, AreaFor(kVerify), exits_, [this](std::uint32_t w, MismatchList& list) {
          const LinkStatus s = ReadBlock(words_, w);
          if (s != LinkStatus::kOk) return s;
          for (std::uint32_t i = 0; i < kBlockWords; ++i) {
            // Byte offset into the image and also the address the log shows: w = 0x100 and i = 1
            // give 0x202. words_ holds just the current block, so it is indexed by i alone.
            const std::uint32_t at = 2 * (w + i);
            const std::uint32_t read = LinkWord(words_ + std::size_t{2} * i);
            // The image has the low byte first: bytes 34 12 give an expected 0x1234.
            const std::uint32_t expected = (std::uint32_t{image_[at + 1]} << 8) | image_[at];
            if (read != expected && list.Add(at, read, expected)) break;
          }
          return s;
        })) {
      return *end;
    }
    return CompareEnding(context_, SetIdleState);
  }

  // Eight words, 16 bytes, in the image's byte order once ReadChipOwnWords has succeeded.
  std::array<std::uint8_t, std::size_t{2} * kChipWordCount> chipWords_{};
};

}  // namespace

// Each command gets a new LeaderRun, so chip words from an earlier command cannot reach this one.
// The mask is ignored because the sequence serves a single family.
LinkStatus RunLeaderSequence(EngineContext& context, unsigned /*mask*/) {
  LeaderRun run(context);
  return run.Run();
}

}  // namespace korvane
