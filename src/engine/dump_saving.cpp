#include "engine/dump_saving.h"

#include <algorithm>

#include "engine/image_loading.h"
#include "engine/log_line_end.h"
#include "engine/write_preparation.h"
#include "image/image.h"

namespace korvane {

namespace {

constexpr FamilyMask kUocLayoutFamilies = kImageClassUocGroup;
// Plane capacities follow from the offsets: 0x40000 bytes of code, then 0x50000 - 0x40000 =
// 0x10000 bytes of characters.
constexpr std::uint32_t kCodePlaneSize = kCharLowPlane;
constexpr std::uint32_t kCharPlaneSize = kCharHighPlane - kCharLowPlane;

// Status text, progress 0 and the log's "Write to file... ", then the
// overwrite question for an existing file; false when the operator declined.
bool BeginSaving(EngineContext& context, const std::filesystem::path& file) {
  context.console.SetStatusText(Text<9203>());
  context.console.SetProgress(0, 100);
  context.console.AppendLog(Text<9204>());
  if (!FileExists(file)) return true;
  context.console.AppendLog(Text<9205>());
  const bool replace =
      EchoAnswer(context, WithPromptOpen(context, [](OperatorPrompts& p, const StopFlag& stop) {
                   return p.PromptOverwrite(stop);
                 }));
  if (!replace) context.console.AppendLog(Text<10056>());
  return replace;
}

FileError EndSaving(EngineContext& context, const std::filesystem::path& file, FileError result) {
  context.outcome.fileError = result;
  context.outcome.fileErrorFile = result != FileError::kOk ? file : std::filesystem::path();
  if (result == FileError::kOk) {
    context.console.AppendLog(Text<10055>());
    context.console.SetProgress(100, 100);
    context.outcome.filesWritten.push_back(file);
  } else {
    context.console.AppendLog(Text(FileErrorMessage(result)));
    context.console.AppendLog(kLineEnd);
  }
  return result;
}

// One UOC-layout bit in the mask is enough for 0x61000 bytes; 0 means the mask has no BIN layout.
std::uint32_t BinDumpSize(FamilyMask mask) {
  if (mask == kFamilyLeader) return kLeaderImageSize;
  if (mask == kFamilyTopFighter) return kTopFighterImageSize;
  if ((mask & kUocLayoutFamilies) != 0) return kUocGroupImageSize;
  return 0;
}

struct HexArea {
  std::uint32_t offset;
  std::uint32_t count;
};

// Each offset serves both as the record address and as the position in image. The first write
// error ends the loop and takes precedence over an error from closing.
FileError WriteHexDump(const std::filesystem::path& file, const std::uint8_t* image, bool extended,
                       std::initializer_list<HexArea> areas) {
  HexWriterPtr writer;
  const FileError opened = OpenHexWriter(file, extended, writer);
  if (opened != FileError::kOk) return opened;
  FileError result = FileError::kOk;
  for (const HexArea& area : areas) {
    result = WriteHexRecords(*writer, area.offset, image + area.offset, area.count);
    if (result != FileError::kOk) break;
  }
  // Closing after a failed write still refuses to replace the target.
  const FileError closed = CloseHexWriter(std::move(writer));
  return result != FileError::kOk ? result : closed;
}

FileError WriteDumpFile(EngineContext& context, const std::filesystem::path& file, FamilyMask mask) {
  const std::uint8_t* image = context.fileImage.data();
  // A BIN always holds the whole layout; the panel's code and character sizes matter only to the
  // HEX branch.
  if (context.panel.ReadBinFormat()) {
    const std::uint32_t size = BinDumpSize(mask);
    if (size == 0) return FileError::kInvalidFormat;
    return WriteBinFile(file, image, size);
  }
  if (mask == kFamilyLeader) return WriteHexDump(file, image, false, {{0, kLeaderImageSize}});
  if (mask == kFamilyTopFighter) return WriteHexDump(file, image, true, {{0, kTopFighterImageSize}});
  if ((mask & kUocLayoutFamilies) == 0) return FileError::kInvalidFormat;
  // Presets never exceed the planes; clamping keeps a bad preset from
  // spilling one plane's records into the next.
  std::uint32_t code = std::min(context.panel.ReadCodeSize(), kCodePlaneSize);
  TrimErasedTail(image, code);
  const std::uint32_t chars = std::min(context.panel.ReadCharSize(), kCharPlaneSize);
  // Each character word has one byte in either plane, so both planes get the same count. P26 goes
  // in whole, 4096 bytes from 0x60000.
  return WriteHexDump(file, image, true,
                      {{0, code}, {kCharLowPlane, chars}, {kCharHighPlane, chars}, {kP26Plane, kP26Size}});
}

}  // namespace

FileError SaveDump(EngineContext& context, FamilyMask mask) {
  const std::filesystem::path file = context.panel.ReadFileName();
  if (!BeginSaving(context, file)) return FileError::kInvalidFormat;
  return EndSaving(context, file, WriteDumpFile(context, file, mask));
}

FileError SaveImageAsBin(EngineContext& context, std::uint32_t byteCount) {
  const std::filesystem::path file = context.dumpFileName;
  if (!BeginSaving(context, file)) return FileError::kInvalidFormat;
  // The cap keeps the write inside the image buffer.
  const std::size_t count = std::min<std::size_t>(byteCount, context.fileImage.size());
  return EndSaving(context, file, WriteBinFile(file, context.fileImage.data(), count));
}

}  // namespace korvane
