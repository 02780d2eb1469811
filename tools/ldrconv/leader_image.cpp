#include "ldrconv/leader_image.h"

#include "image/image.h"

namespace korvane {

namespace {

// The converter is more lenient than the program: one character more per line,
// and an odd run of digits is left to the checksum and length tests.
constexpr HexReadOptions kLeaderHexRules{521, true};

// The PROMPT files end with the end record and no line end.
constexpr HexWriterOptions kPromptWriterOptions{true, false};

}  // namespace

FileError LoadLeaderImage(const std::filesystem::path& file, LeaderInputFormat format, LeaderImage& image,
                          std::uint32_t& loaded) {
  loaded = kLeaderImageSize;
  if (format == LeaderInputFormat::kHex) {
    return ReadHexImage(file, image.data(), loaded, nullptr, nullptr, nullptr, kLeaderHexRules);
  }
  return ReadBinImage(file, image.data(), loaded);
}

void SplitPlanes(const LeaderImage& image, PromptPlanes& planes) {
  for (std::size_t w = 0; w < kLeaderPlaneSize; ++w) {
    planes.low[w] = image[2 * w];
    planes.high[w] = image[2 * w + 1];
  }
}

FileError SavePromptFile(const std::filesystem::path& file, const PromptPlanes& planes) {
  HexWriterPtr writer;
  FileError result = OpenHexWriter(file, kPromptWriterOptions, writer);
  if (result != FileError::kOk) return result;
  // Each call starts with its page's extended address record: page 4, then page 5.
  result = WriteHexRecords(*writer, kPromptLowPlane, planes.low.data(), planes.low.size());
  if (result == FileError::kOk) {
    result = WriteHexRecords(*writer, kPromptHighPlane, planes.high.data(), planes.high.size());
  }
  const FileError closed = CloseHexWriter(std::move(writer));
  return result != FileError::kOk ? result : closed;
}

}  // namespace korvane
