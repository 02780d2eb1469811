/*
 * Searches an image byte by byte for the boot table and the initialization sequence and gives the
 * offset and length of the place taken for each. FindPatchPoints runs only the searches its mode
 * asks for, and each search fills its own fields.
 */
#include "chipdb/patch_points.h"

#include <cstring>

#include "chipdb/boot_register.h"

namespace korvane {

namespace {

// The first offset that opens like the table decides: when it falls short of
// the minimum, the image has no boot table we would patch, whatever follows.
bool FindBootTable(std::span<const std::uint8_t> image, PatchPoints& out) {
  if (image.size() < 32) return false;
  // The size test above keeps this subtraction from wrapping; an image of exactly 32 bytes is
  // tried at offset 0 only.
  const std::size_t last = image.size() - 32;
  for (std::size_t at = 0; at <= last; ++at) {
    if (std::memcmp(image.data() + at, kBootTable.data(), 4) != 0) continue;
    // The four bytes just compared exactly count as matched. From the fifth on the image's top bit
    // is ignored, so 0x85 in the image agrees with 0x05 in the table.
    std::uint32_t count = 4;
    while (count < kBootTable.size() && (image[at + count] & 0x7F) == kBootTable[count]) ++count;
    if (count < kBootTableMinMatch) return false;
    out.bootTableOffset = static_cast<std::uint32_t>(at);
    out.bootTableLength = count;
    return true;
  }
  return false;
}

bool FindInitSequence(std::span<const std::uint8_t> image, PatchPoints& out) {
  if (image.size() < 13) return false;
  // A hit needs 13 bytes from its start to the end of the image, one more than the pattern has.
  const std::size_t last = image.size() - 13;
  for (std::size_t at = 0; at <= last; ++at) {
    const std::uint8_t* p = image.data() + at;
    bool match = true;
    for (std::size_t i = 0; i < kInitSequencePattern.size() && match; ++i) {
      match = kInitSequencePattern[i] == 0 || p[i] == kInitSequencePattern[i];
    }
    if (!match) continue;
    out.initSequenceOffset = static_cast<std::uint32_t>(at);
    out.initSequenceLength = static_cast<std::uint32_t>(kInitSequencePattern.size());
    return true;
  }
  return false;
}

}  // namespace

std::uint32_t FindPatchPoints(std::span<const std::uint8_t> image, std::uint32_t mode, PatchPoints* out) {
  PatchPoints points;
  if ((mode & kPatchBootTable) != 0 && FindBootTable(image, points)) points.found |= kPatchBootTable;
  if ((mode & kPatchInitSequence) != 0 && FindInitSequence(image, points)) points.found |= kPatchInitSequence;
  // Written even when nothing was found; the fields of a point not found are then zero.
  if (out != nullptr) *out = points;
  return points.found;
}

}  // namespace korvane
