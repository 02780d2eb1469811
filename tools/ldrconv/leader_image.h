#pragma once
// The UOC-Leader image and its PROMPT layout: the image's 16-bit words split
// into a plane of low bytes at 0x40000 and a plane of high bytes at 0x50000.

#include <array>
#include <cstdint>
#include <filesystem>

#include "core/status_codes.h"
#include "ldrconv/ldrconv_names.h"

namespace korvane {

inline constexpr std::uint32_t kLeaderImageSize = 0x10000;
inline constexpr std::uint32_t kLeaderPlaneSize = kLeaderImageSize / 2;
inline constexpr std::uint32_t kPromptLowPlane = 0x40000;
inline constexpr std::uint32_t kPromptHighPlane = 0x50000;

using LeaderImage = std::array<std::uint8_t, kLeaderImageSize>;

struct PromptPlanes {
  std::array<std::uint8_t, kLeaderPlaneSize> low;
  std::array<std::uint8_t, kLeaderPlaneSize> high;
};

// Loads the input into image. loaded receives the file's size (BIN) or the
// highest address written + 1 (HEX); on failure it is meaningless.
FileError LoadLeaderImage(const std::filesystem::path& file, LeaderInputFormat format, LeaderImage& image,
                          std::uint32_t& loaded);

void SplitPlanes(const LeaderImage& image, PromptPlanes& planes);

// Writes both planes as the PROMPT hex file; the file is replaced only when
// every record was written.
FileError SavePromptFile(const std::filesystem::path& file, const PromptPlanes& planes);

}  // namespace korvane
