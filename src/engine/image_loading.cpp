#include "engine/image_loading.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "chipdb/chipdb.h"
#include "core/text_table.h"
#include "engine/log_line_end.h"
#include "image/image.h"

namespace korvane {

namespace {

// Blank that closes the loading line in plain mode; the sequence's ending follows it.
constexpr std::string_view kBlank = " ";

std::uint16_t BigEndianAt(const std::uint8_t* image, std::uint32_t offset) {
  return static_cast<std::uint16_t>((image[offset] << 8) | image[offset + 1]);
}

std::uint16_t LittleEndianAt(const std::uint8_t* image, std::uint32_t offset) {
  return static_cast<std::uint16_t>(image[offset] | (image[offset + 1] << 8));
}

// Restores the caller's watchdog hold on every way out of the loading.
class WatchdogHeld {
 public:
  // Keeping the previous value instead of clearing the hold lets holds nest: if a caller already
  // held the watchdog, it is still held after this object is gone.
  explicit WatchdogHeld(SharedWords& shared)
      : shared_(shared), previous_(shared.watchdogHold.exchange(1, std::memory_order_acq_rel)) {}
  // A copy would put the old hold back a second time, possibly while the loading still runs.
  WatchdogHeld(const WatchdogHeld&) = delete;
  WatchdogHeld& operator=(const WatchdogHeld&) = delete;
  ~WatchdogHeld() { shared_.watchdogHold.store(previous_, std::memory_order_release); }

 private:
  SharedWords& shared_;
  std::uint32_t previous_;
};

// Reads the file and reports the loading line; the image's length, or 0 with
// the failure already told.
std::uint32_t ReadImage(EngineContext& context) {
  OperatorConsole& console = context.console;
  const std::filesystem::path file = context.panel.ReadFileName();
  std::uint32_t length = kImageCapacity;
  if (context.panel.ReadBinFormat()) {
    console.AppendLog(Text<10202>());
    const FileError error = ReadBinImage(file, context.fileImage.data(), length, &console);
    console.AppendLog(Text(FileErrorMessage(error)));
    context.outcome.fileError = error;
    context.outcome.fileErrorFile = error != FileError::kOk ? file : std::filesystem::path();
    if (error != FileError::kOk) return 0;
    console.AppendLog(FormatText<10204>(length));
    return length;
  }
  console.AppendLog(Text<10203>());
  std::uint32_t lowest = kNoAddress;
  std::uint32_t highest = kNoAddress;
  const FileError error = ReadHexImage(file, context.fileImage.data(), length, &lowest, &highest, &console);
  console.AppendLog(Text(FileErrorMessage(error)));
  context.outcome.fileError = error;
  context.outcome.fileErrorFile = error != FileError::kOk ? file : std::filesystem::path();
  if (error != FileError::kOk) {
    if (length != 0) console.AppendLog(FormatText<10205>(length));
    return 0;
  }
  // A file without data records has no span to report, and no image.
  if (lowest == kNoAddress) return 0;
  console.AppendLog(FormatText<10204>(highest - lowest + 1));
  // The layouts all start at address 0; a shifted file would be misread.
  if (lowest != 0) return 0;
  return highest + 1;
}

// The family decides the pattern: the boot table for UOC, the initialization sequence for Leader.
// Several matching families leave no single pattern to look for and get one log line; no match, or
// a single family of another kind, adds nothing to the log.
void ReportPatchPoint(EngineContext& context, const ScanResult& scan) {
  if (scan.ManyFamilies()) {
    context.console.AppendLog(Text<10208>());
    return;
  }
  const FamilyMask families = scan.Families();
  if (families != kFamilyUoc && families != kFamilyLeader) return;
  const bool uoc = families == kFamilyUoc;
  // The sizes come from the chip table; the search never leaves the buffer.
  const std::size_t searched = std::min<std::size_t>(scan.words[uoc ? 1 : 10], context.fileImage.size());
  PatchPoints points;
  const std::span<const std::uint8_t> code(context.fileImage.data(), searched);
  if (uoc) {
    if ((FindPatchPoints(code, kPatchBootTable, &points) & kPatchBootTable) != 0) {
      context.console.AppendLog(FormatText<10209>(points.bootTableOffset, points.bootTableLength));
    }
  } else if ((FindPatchPoints(code, kPatchInitSequence, &points) & kPatchInitSequence) != 0) {
    context.console.AppendLog(FormatText<10210>(points.initSequenceOffset, points.initSequenceLength));
  }
}

}  // namespace

// Leader and Top Fighter need their exact length, while 0x61000 is a minimum: 0x61001 still counts
// as the UOC group, 0x60FFF as no class.
FamilyMask ClassifyImageLength(std::uint32_t length) {
  if (length == kLeaderImageSize) return kImageClassLeader;
  if (length == kTopFighterImageSize) return kImageClassTopFighter;
  if (length >= kUocGroupImageSize) return kImageClassUocGroup;
  return kImageClassNone;
}

ChipSignature ComposeImageSignature(const std::uint8_t* image, FamilyMask imageClass) {
  ChipSignature signature;
  auto& w = signature.words;
  if (imageClass == kImageClassLeader) {
    // Four words from byte 0xFFF0 to 0xFFF7, first byte high: bytes 12 34 give 0x1234.
    for (std::uint32_t i = 0; i < 4; ++i)
      w[ChipSignature::kLeaderGroup + i] = BigEndianAt(image, 0xFFF0 + 2 * i);
  } else if (imageClass == kImageClassTopFighter) {
    constexpr std::size_t f = ChipSignature::kTopFighterGroup;
    // The words do not lie in slot order: slots 0 and 1 come from the last four bytes, slots 2 and
    // 3 go backwards from 0x13FFA.
    w[f + 0] = LittleEndianAt(image, 0x13FFC);
    w[f + 1] = LittleEndianAt(image, 0x13FFE);
    w[f + 2] = LittleEndianAt(image, 0x13FFA);
    w[f + 3] = LittleEndianAt(image, 0x13FF8);
  } else if (imageClass == kImageClassUocGroup) {
    // These are character addresses, not image offsets: 0x9FE takes its high byte from 0x409FE and
    // its low byte from 0x509FE.
    constexpr std::array<std::uint32_t, 4> kSignatureChars = {0x9FE, 0x9FF, 0xBFE, 0xBFF};
    for (std::size_t i = 0; i < kSignatureChars.size(); ++i) {
      const std::uint32_t c = kSignatureChars[i];
      const auto word =
          static_cast<std::uint16_t>((image[kCharLowPlane + c] << 8) | image[kCharHighPlane + c]);
      // The length cannot tell these families apart, so the same word fills all three groups and
      // the choice is left to the chip table lookup.
      w[ChipSignature::kUocGroup + i] = word;
      w[ChipSignature::kUoc3Group + i] = word;
      w[ChipSignature::kTopPainterGroup + i] = word;
    }
  }
  return signature;
}

ImageLoad LoadImageFile(EngineContext& context, const LoadImageOptions& options, ChipSignature* signature,
                        ScanResult* scan) {
  OperatorConsole& console = context.console;
  const WatchdogHeld held(context.shared);
  console.SetStatusText(Text<10200>());
  if (options.report) console.AppendLog(Text<10201>());

  const std::uint32_t length = ReadImage(context);
  const FamilyMask imageClass = length == 0 ? kImageClassNone : ClassifyImageLength(length);
  if (imageClass == kImageClassNone) {
    if (context.outcome.fileError == FileError::kOk) {
      console.AppendLog(Text<10206>());
      context.outcome.fileError = FileError::kInvalidFormat;
      context.outcome.fileErrorFile = context.panel.ReadFileName();
    }
    if (options.report) {
      console.AppendLog(kLineEnd);
      console.AppendLog(kLineEnd);
      console.SetStatusText(Text<10047>());
      console.AppendLog(Text<10048>());
    } else {
      console.AppendLog(kBlank);
    }
    return ImageLoad::kFailed;
  }
  if (options.report) {
    console.AppendLog(kLineEnd);
    console.AppendLog(kLineEnd);
  }

  const ChipSignature composed = ComposeImageSignature(context.fileImage.data(), imageClass);
  if (!options.report) console.AppendLog(Text<10207>());
  ScanResult result;
  // File info names the records its image matched, as Sign names the chip's;
  // ahead of a Write the names stay those of the chip in the socket.
  IdentifySignature(context.database, composed, imageClass, options.report, options.print, console, &result,
                    options.report ? &context.outcome.chipNames : nullptr);
  if (options.report) {
    context.outcome.signature = composed;
    context.outcome.signatureRead = true;
  }
  if (signature != nullptr) *signature = composed;
  if (scan != nullptr) *scan = result;

  if (options.report) ReportPatchPoint(context, result);
  console.SetProgress(100, 100);
  if (options.report) {
    console.AppendLog(kLineEnd);
    console.SetStatusText(Text<10045>());
    console.AppendLog(Text<10046>());
  }
  context.ResetWatchdog();
  return ImageLoad::kLoaded;
}

}  // namespace korvane
