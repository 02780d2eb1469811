// Read, Blank, Write and Verify for UOC / UOC+, Painter-I and Painter-II:
// code, char and P26 memory moved with the direct memory commands. The three
// families differ only in their mode line, the image family they expect and
// the boot-register check with its Autopatch, which UOC / UOC+ alone has.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "chipdb/chipdb.h"
#include "engine/area_choice.h"
#include "engine/family_sequences.h"
#include "engine/image_loading.h"
#include "engine/log_line_end.h"
#include "engine/operation_frame.h"
#include "engine/signature_scan.h"
#include "link/link.h"

namespace korvane {

namespace {

// One row ties a family mask to its mode line, its positions in the ScanResult words and its
// boot-register switch. UocRun takes the family differences from here and has no per-family
// branches besides bootRegisterCheck.
struct UocFamily {
  FamilyMask mask;
  TextId modeLine;
  // ScanResult words of the family's code size, char size and P26 flag.
  std::size_t codeSizeWord;
  std::size_t charSizeWord;
  std::size_t p26Word;
  bool bootRegisterCheck;  // the feature question and the boot-table Autopatch
};

// RunUocSequence picks a row by its exact mask. The word positions run in threes: Painter-I finds
// its code size in word 4, its char size in word 5 and its P26 flag in word 6.
constexpr std::array<UocFamily, 3> kFamilies = {{
    {kFamilyUoc, TextId{10281}, 1, 2, 3, true},
    {kFamilyPainter1, TextId{10282}, 4, 5, 6, false},
    {kFamilyPainter2, TextId{10283}, 7, 8, 9, false},
}};

// CheckSignature re-reads the whole group.
constexpr FamilyMask kGroupMask = kFamilyUoc | kFamilyPainter1 | kFamilyPainter2;

// One number indexes both areas_ and kAreas, so the values must stay equal to AreaChoice's and the
// rows of kAreas must keep this order.
enum AreaIndex : std::uint8_t {
  kCodeArea = AreaChoice::kCode,
  kCharArea = AreaChoice::kChar,
  kP26Area = AreaChoice::kP26
};

// Both block sizes come to 512 bytes on the link, as 256 words take two bytes each, so one
// 512-byte buffer fits a block of code, char or P26.
constexpr std::uint32_t kByteBlock = 512;
constexpr std::uint32_t kCharBlockWords = 256;

struct UocArea {
  std::uint32_t chipBase;
  std::uint32_t blockUnits;
  // Four entries are enough because AreaFor is only asked for the read, blank, write and verify
  // steps; this run has no Erase.
  std::array<TextId, 4> statusTexts;  // by AreaStep
  std::array<TextId, 4> logTexts;     // by AreaStep, filled with the size
  TextId failureText;
  TextId mismatchText;
};

// By AreaIndex.
constexpr std::array<UocArea, 3> kAreas = {{
    {kCodeBase,
     kByteBlock,
     {TextId{10326}, TextId{10328}, TextId{10330}, TextId{10332}},
     {TextId{10327}, TextId{10329}, TextId{10331}, TextId{10333}},
     TextId{10320},
     TextId{10321}},
    {kCharBase,
     kCharBlockWords,
     {TextId{10356}, TextId{10358}, TextId{10360}, TextId{10362}},
     {TextId{10357}, TextId{10359}, TextId{10361}, TextId{10363}},
     TextId{10350},
     TextId{10351}},
    {kP26Base,
     kByteBlock,
     {TextId{10386}, TextId{10388}, TextId{10390}, TextId{10392}},
     {TextId{10387}, TextId{10389}, TextId{10391}, TextId{10393}},
     TextId{10380},
     TextId{10381}},
}};

class UocRun : public FamilyRun {
 public:
  // The family is kept by reference, so the row must outlive the run; the entries of kFamilies do.
  UocRun(EngineContext& context, const UocFamily& family) : FamilyRun(context), family_(family) {
    exits_.leaveBeforeTooManyErrors = SetIdleState;
  }

  LinkStatus Run() {
    return OpenAndDispatch(context_, family_.modeLine, context_.fileImage, context_.fileImage.size(),
                           FamilyCommands{.read = [this] { return Read(); },
                                          .blank = [this] { return Blank(); },
                                          .erase = nullptr,  // no Erase on these chips
                                          .writeOrVerify = [this] { return WriteOrVerify(); }});
  }

 private:
  // Must run before anything that uses areas_. Each command calls it once at its start, so all its
  // area steps work with the same choice and sizes.
  void ReadPresets() { areas_ = ReadAreaChoice(context_, kUocGroupCodeCapacity, kUocGroupCharCapacity); }

  // Size and blockSize share the area's own unit, bytes for code and P26 and words for char: a
  // char area of 300 words moves as the blocks at 0 and 256.
  AreaPlan AreaFor(std::size_t area, AreaStep step) const {
    const UocArea& a = kAreas[area];
    return AreaPlan{.statusText = a.statusTexts[step],
                    .logText = a.logTexts[step],
                    .failureText = a.failureText,
                    .mismatchText = a.mismatchText,
                    .size = areas_.Size(area),
                    .blockSize = a.blockUnits,
                    .addressScale = 1,
                    .outcomeArea = area};
  }

  // Units of the block at offset that lie inside the area (the block itself is always moved whole).
  std::uint32_t UnitsInBlock(std::size_t area, std::uint32_t offset) const {
    // With 300 char words the block at 256 has 44 words inside the area. Checks stop there, so
    // what lies past the chosen size is not listed as a mismatch.
    return areas_.UnitsInBlock(area, offset, kAreas[area].blockUnits);
  }

  // Runs the area when the presets select it; a value ends the command.
  CommandEnd Area(AreaIndex area, AreaStep step, const BlockTransfer& transfer) {
    // The callback is also given the area index; it is dropped here because each transfer already
    // knows its area.
    return MoveChosenArea(
        context_, areas_, area, [this, step](std::size_t a) { return AreaFor(a, step); }, exits_,
        [&transfer](std::size_t, std::uint32_t offset, MismatchList& list) {
          return transfer(offset, list);
        });
  }

  // One whole block of an area between the chip and buffer.
  LinkStatus Transfer(AreaIndex area, AreaStep step, std::uint8_t* buffer, std::uint32_t offset) {
    const std::uint32_t address = kAreas[area].chipBase + offset;
    // Char uses the word commands: the count is 256 words, not bytes, and offset is a word index
    // added unscaled to the base.
    if (area == kCharArea) {
      return step == kWriteStep ? WriteChipWords(link_, buffer, address, kCharBlockWords)
                                : ReadChipWords(link_, buffer, address, kCharBlockWords);
    }
    return step == kWriteStep ? WriteChipBytes(link_, buffer, address, kByteBlock)
                              : ReadChipBytes(link_, buffer, address, kByteBlock);
  }

  // Read and Write: each block of the area between the chip and its home.
  CommandEnd MoveHome(AreaIndex area, AreaStep step) {
    // Char blocks go by way of words_ in link byte order; ReadAreas and WriteAreas convert between
    // that and the image's planes. The mismatch list stays unused, since neither direction
    // compares anything.
    return Area(area, step, [this, area, step](std::uint32_t offset, MismatchList&) {
      return Transfer(area, step, BlockHome(area, offset, image_, words_), offset);
    });
  }

  // Common start of Read and Blank. The target is prepared before the signature is read; if that
  // fails, the check is skipped and the failing status returned.
  LinkStatus PrepareAndCheck() {
    ReadPresets();
    LinkStatus s = PrepareUocTarget(link_);
    if (s == LinkStatus::kOk) s = CheckSignature(context_, kGroupMask);
    return s;
  }

  LinkStatus Read() {
    if (const LinkStatus s = PrepareAndCheck(); s != LinkStatus::kOk) return s;
    // ReadAreas may be called a second time here, which works because each pass refills the same
    // places in image_ from the chip.
    if (auto end = ReadOnceOrTwice(
            context_, [this] { return ReadAreas(); }, UocGroupReadingAreas(areas_)))
      return *end;
    // The chip is set idle before the file is saved, so a link failure at this point ends the
    // command without saving.
    if (const LinkStatus s = SetIdleState(link_); s != LinkStatus::kOk) return s;
    return SaveReadAndComplete(context_, kFamilyUoc);
  }

  // The chosen areas into the file image.
  CommandEnd ReadAreas() {
    if (auto end = MoveHome(kCodeArea, kReadStep)) return end;
    if (auto end = MoveHome(kCharArea, kReadStep)) return end;
    // The link delivers the high byte first while the image keeps two byte planes: bytes 0x0A 0x5C
    // give 0x5C in the low plane and 0x0A, plus the fill bits, in the high one. Without the
    // condition, an unselected char area would have its planes overwritten with whatever words_
    // held.
    if (areas_.takes[kCharArea]) {
      for (std::uint32_t k = 0; k < areas_.charSize; ++k) {
        image_[kCharLowPlane + k] = words_[std::size_t{2} * k + 1];
        image_[kCharHighPlane + k] = words_[std::size_t{2} * k] | kCharHighFill;
      }
    }
    return MoveHome(kP26Area, kReadStep);
  }

  // Blank reads into the start of the two image buffers: nothing there is kept.
  LinkStatus Blank() {
    if (const LinkStatus s = PrepareAndCheck(); s != LinkStatus::kOk) return s;
    if (auto end = Area(kCodeArea, kBlankStep, [this](std::uint32_t offset, MismatchList& list) {
          // Each block lands at the start of image_, so offset serves only the chip address and
          // the listed positions.
          const LinkStatus s = Transfer(kCodeArea, kReadStep, image_, offset);
          if (s == LinkStatus::kOk) ListNotErased(list, offset, image_, UnitsInBlock(kCodeArea, offset));
          return s;
        })) {
      return *end;
    }
    if (auto end = Area(kCharArea, kBlankStep, [this](std::uint32_t index, MismatchList& list) {
          const LinkStatus s = Transfer(kCharArea, kReadStep, words_, index);
          if (s != LinkStatus::kOk) return s;
          for (std::uint32_t i = 0; i < UnitsInBlock(kCharArea, index); ++i) {
            // Only the kCharBits part of a word decides; all ones there means erased.
            const std::uint32_t read = LinkWord(words_ + std::size_t{2} * i) & kCharBits;
            // Signature words are skipped because the chip's identification would otherwise be
            // listed on an erased chip. Add comes last in the condition since it records the word,
            // and a true result ends the block.
            if (read != kCharBits && !IsSignatureCharWord(index + i) &&
                list.Add(index + i, read, kCharBits)) {
              break;
            }
          }
          return s;
        })) {
      return *end;
    }
    if (auto end = Area(kP26Area, kBlankStep, [this](std::uint32_t offset, MismatchList& list) {
          const LinkStatus s = Transfer(kP26Area, kReadStep, image_, offset);
          if (s == LinkStatus::kOk) ListNotErased(list, offset, image_, UnitsInBlock(kP26Area, offset));
          return s;
        })) {
      return *end;
    }
    return LeaveAndComplete(context_, SetIdleState);
  }

  // Describes this family to PrepareWriteOrVerify. The mask is the family's own, narrower than the
  // group mask used for CheckSignature, so a Painter-I file does not pass unasked as a UOC one.
  FamilyChecks Checks() {
    FamilyChecks checks{};
    checks.mask = family_.mask;
    checks.hasSizes = true;
    checks.codeSizeWord = family_.codeSizeWord;
    checks.charSizeWord = family_.charSizeWord;
    checks.p26Word = family_.p26Word;
    checks.writeNeedsSizes = true;
    checks.capacityTexts = {TextId{10310}, TextId{10311}, TextId{10312}};
    checks.dumpImageSize = kUocGroupImageSize;
    // The target is idle again while the operator answers questions, so WriteAreas and
    // prepareVerify each prepare it anew. The first step that fails skips the rest and gives the
    // returned status.
    checks.readChipSignature = [this](ChipSignature& chip) {
      LinkStatus s = PrepareUocTarget(link_);
      if (s == LinkStatus::kOk) s = ReadUocSignature(link_, chip);
      if (s == LinkStatus::kOk) s = SetIdleState(link_);
      return s;
    };
    // Painter-I and Painter-II leave both callbacks empty. PrepareWriteOrVerify tests each before
    // calling it, so for them neither the feature question nor the patch comes up.
    if (family_.bootRegisterCheck) {
      checks.featuresDiffer = [](const ChipSignature& image, const ChipSignature& chip) {
        return BootRegisterValue(image, kFamilyUoc) != BootRegisterValue(chip, kFamilyUoc);
      };
      checks.autopatch = [this](const ChipSignature& image, const ChipSignature& chip, const ScanResult& scan,
                                bool write) { return PatchBootTable(image, chip, scan, write); };
    }
    // The two ignored arguments say whether a Write is running and whether the image was patched;
    // the chip's words are kept in either case.
    checks.keepChipWords = [this](const ChipSignature& chip, bool, bool) { KeepChipSignature(chip); };
    return checks;
  }

  PatchOutcome PatchBootTable(const ChipSignature& image, const ChipSignature& chip, const ScanResult& scan,
                              bool write) {
    const std::uint8_t imageValue = BootRegisterValue(image, kFamilyUoc);
    const std::uint8_t chipValue = BootRegisterValue(chip, kFamilyUoc);
    // With the Autopatch preset off, equal values or a zero on either side, the image stays
    // untouched, and kNotNeeded raises no question in PrepareWriteOrVerify.
    if (!context_.panel.ReadAutopatch() || imageValue == chipValue || imageValue == 0 || chipValue == 0) {
      return PatchOutcome::kNotNeeded;
    }
    // Write searches the code the image declares, Verify the code the presets
    // will compare; an image of another family declares none, so the presets
    // stand in for it.
    std::uint32_t length = write ? scan.words[family_.codeSizeWord] : 0;
    if (length == 0) length = context_.panel.ReadCodeSize();
    // A declared or preset size can be larger than the code capacity; the limit keeps the search
    // within the code part of the image.
    length = std::min(length, kUocGroupCodeCapacity);
    PatchPoints points;
    // Without a patch point the image stays as loaded. The caller then asks the operator before a
    // Write but only logs it for a Verify.
    if (FindPatchPoints(std::span<const std::uint8_t>(image_, length), kPatchBootTable, &points) == 0) {
      return PatchOutcome::kNotFound;
    }
    std::fill_n(image_ + points.bootTableOffset, points.bootTableLength, imageValue);
    context_.console.AppendLog(FormatText<10314>(points.bootTableOffset, points.bootTableLength));
    return PatchOutcome::kPatched;
  }

  // The chip's signature words go back as the chip holds them. A word read
  // over the link arrives high byte first, so in the signature record its
  // memory low byte is the record's high byte.
  void KeepChipSignature(const ChipSignature& chip) {
    for (std::size_t i = 0; i < kSignatureCharWords.size(); ++i) {
      // A record word of 0x5C0A puts 0x5C in the low plane and 0x0A, plus the fill bits, in the
      // high plane, the same layout ReadAreas produces.
      const std::uint16_t w = chip.words[ChipSignature::kUocGroup + i];
      image_[kCharLowPlane + kSignatureCharWords[i]] = static_cast<std::uint8_t>(w >> 8);
      image_[kCharHighPlane + kSignatureCharWords[i]] = static_cast<std::uint8_t>(w) | kCharHighFill;
    }
  }

  LinkStatus WriteOrVerify() {
    // The presets come first because both the write and the compare step take their areas and
    // sizes from areas_.
    ReadPresets();
    WriteVerifySteps steps;
    steps.write = [this] { return WriteAreas(); };
    // CompareAreas does not prepare the target itself. A Verify gets that from here, a Write from
    // WriteAreas.
    steps.prepareVerify = [this] { return PrepareUocTarget(link_); };
    steps.compare = [this] { return CompareAreas(); };
    return RunWriteOrVerify(context_, Checks(), steps);
  }

  CommandEnd WriteAreas() {
    // Whole blocks go out, so the last one takes its words from the image too.
    const std::uint32_t blockWords =
        (areas_.charSize + kCharBlockWords - 1) / kCharBlockWords * kCharBlockWords;
    // 1000 char words round up to 1255 / 256 * 256 = 1024, so the last 24 words go out with the
    // image's values and not with leftovers in words_. The high byte goes first, the reverse of
    // the conversion in ReadAreas.
    for (std::uint32_t k = 0; k < blockWords; ++k) {
      words_[std::size_t{2} * k] = image_[kCharHighPlane + k] | kCharHighFill;
      words_[std::size_t{2} * k + 1] = image_[kCharLowPlane + k];
    }
    LinkStatus s = PrepareUocTarget(link_);
    if (s == LinkStatus::kOk) s = SetControlState(link_, kControlWriting);
    if (s != LinkStatus::kOk) return s;
    context_.console.AppendLog(kLineEnd);
    context_.console.SetProgress(0, 100);
    // An area the presets leave out is passed over inside MoveHome, so the three calls need no
    // condition of their own.
    if (auto end = MoveHome(kCodeArea, kWriteStep)) return end;
    if (auto end = MoveHome(kCharArea, kWriteStep)) return end;
    if (auto end = MoveHome(kP26Area, kWriteStep)) return end;
    // Reached only when each chosen area went through; a link failure or another early end has
    // returned before this.
    s = SetControlState(link_, kControlWritten);
    if (s != LinkStatus::kOk) return s;
    return std::nullopt;
  }

  // The verify comparison, from the signature check on; a Write ends here too.
  LinkStatus CompareAreas() {
    if (const LinkStatus s = CheckSignature(context_, kGroupMask); s != LinkStatus::kOk) return s;
    context_.console.AppendLog(kLineEnd);
    // The chip's data needs a buffer of its own here, as image_ holds the expected bytes. Blank
    // can read over the image because it compares with a constant.
    std::array<std::uint8_t, kByteBlock> scratch{};
    if (auto end = Area(kCodeArea, kVerifyStep, [&](std::uint32_t offset, MismatchList& list) {
          const LinkStatus s = Transfer(kCodeArea, kReadStep, scratch.data(), offset);
          // Comparing only after a good read keeps bytes left from the previous block out of the
          // mismatch list.
          if (s == LinkStatus::kOk) {
            ListByteMismatches(list, offset, scratch.data(), image_ + offset,
                               UnitsInBlock(kCodeArea, offset));
          }
          return s;
        })) {
      return *end;
    }
    if (auto end = Area(kCharArea, kVerifyStep, [&](std::uint32_t index, MismatchList& list) {
          const LinkStatus s = Transfer(kCharArea, kReadStep, scratch.data(), index);
          if (s == LinkStatus::kOk) CompareCharBlock(scratch.data(), index, list);
          return s;
        })) {
      return *end;
    }
    if (auto end = Area(kP26Area, kVerifyStep, [&](std::uint32_t offset, MismatchList& list) {
          const LinkStatus s = Transfer(kP26Area, kReadStep, scratch.data(), offset);
          if (s == LinkStatus::kOk) {
            // P26 starts kP26Plane bytes into the image, while the listed offset counts from the
            // start of the area.
            ListByteMismatches(list, offset, scratch.data(), image_ + kP26Plane + offset,
                               UnitsInBlock(kP26Area, offset));
          }
          return s;
        })) {
      return *end;
    }
    return CompareEnding(context_, SetIdleState);
  }

  void CompareCharBlock(const std::uint8_t* read, std::uint32_t index, MismatchList& list) {
    for (std::uint32_t i = 0; i < UnitsInBlock(kCharArea, index); ++i) {
      const std::uint32_t k = index + i;
      if (IsSignatureCharWord(k)) continue;
      const std::uint8_t high = read[std::size_t{2} * i] | kCharHighFill;
      const std::uint8_t low = read[std::size_t{2} * i + 1];
      const std::uint8_t imageHigh = image_[kCharHighPlane + k];
      const std::uint8_t imageLow = image_[kCharLowPlane + k];
      // The fill bits are set on both sides, so a file that leaves them clear still matches the
      // chip.
      if (low == imageLow && high == (imageHigh | kCharHighFill)) continue;
      // Both values are cut to kCharBits for the list, the same form Blank reports.
      const std::uint32_t shown = ((std::uint32_t{high} << 8) | low) & kCharBits;
      const std::uint32_t expected = ((std::uint32_t{imageHigh} << 8) | imageLow) & kCharBits;
      if (list.Add(k, shown, expected)) return;
    }
  }

  const UocFamily& family_;
  // Holds no presets until ReadPresets has run.
  AreaChoice areas_;
};

}  // namespace

// The mask must equal one row's mask. A combination of families matches none and returns
// kInvalidParameters before a run is created.
LinkStatus RunUocSequence(EngineContext& context, unsigned mask) {
  const auto* family =
      std::find_if(kFamilies.begin(), kFamilies.end(), [mask](const UocFamily& f) { return f.mask == mask; });
  if (family == kFamilies.end()) return LinkStatus::kInvalidParameters;
  UocRun run(context, *family);
  return run.Run();
}

}  // namespace korvane
