#pragma once
// Loading the image file named in the main window into the file image: the
// loading line, the classification by length, the signature the image carries
// and its identification against the chip table.

#include <cstdint>

#include "core/chip_types.h"
#include "engine/engine_context.h"

namespace korvane {

// The image classes a length gives; kImageClassNone for an unsupported length.
inline constexpr FamilyMask kImageClassNone = 0;
inline constexpr FamilyMask kImageClassLeader = kFamilyLeader;
inline constexpr FamilyMask kImageClassTopFighter = kFamilyTopFighter;
inline constexpr FamilyMask kImageClassUocGroup =
    kFamilyUoc | kFamilyPainter1 | kFamilyPainter2 | kFamilyUoc3 | kFamilyTopPainter;

// Image sizes of the three layouts, as saved.
inline constexpr std::uint32_t kLeaderImageSize = 0x10000;
inline constexpr std::uint32_t kTopFighterImageSize = 0x14000;
inline constexpr std::uint32_t kUocGroupImageSize = 0x61000;

// Offsets of the UOC-group layout.
inline constexpr std::uint32_t kCharLowPlane = 0x40000;
inline constexpr std::uint32_t kCharHighPlane = 0x50000;
inline constexpr std::uint32_t kP26Plane = 0x60000;
inline constexpr std::uint32_t kP26Size = 4096;

// The BIN size, or a HEX file's highest address + 1.
FamilyMask ClassifyImageLength(std::uint32_t length);

// The signature words an image of that class carries, composed so that they
// compare directly with words read from a chip; zero for kImageClassNone.
// image must hold at least the class's image size.
ChipSignature ComposeImageSignature(const std::uint8_t* image, FamilyMask imageClass);

struct LoadImageOptions {
  bool report = false;  // File info: the full report and its own endings
  bool print = false;   // let the identification write to the console
};

enum class ImageLoad : std::uint8_t {
  kLoaded = 0,
  kFailed = 6,  // unreadable, malformed or unsupported; already told
};

// Reads the file (ReadFileName, ReadBinFormat) into context.fileImage. The
// watchdog is held while the file loads. On kLoaded the signature and scan,
// where given, receive the image's; on kFailed they are not written.
// A file that could not be read leaves its FileError in context.outcome.
ImageLoad LoadImageFile(EngineContext& context, const LoadImageOptions& options,
                        ChipSignature* signature = nullptr, ScanResult* scan = nullptr);

}  // namespace korvane
