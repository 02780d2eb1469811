// Any bytes as an image, any length; the first byte picks the mode.
#include <cstddef>
#include <cstdint>

#include "chipdb/chipdb.h"

using namespace korvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An empty input has no first byte, so it runs with 9, both of the bits checked below.
  const std::uint32_t mode = size > 0 ? data[0] : 9;
  const std::span<const std::uint8_t> image(data, size);
  PatchPoints points;
  const std::uint32_t found = FindPatchPoints(image, mode, &points);
  // Only bits 1 and 8 may be found, and only if the mode asked for them: with mode 1, a result of
  // 8 traps.
  if (found != points.found || (found & ~mode & 9) != 0 || (found & ~9U) != 0) __builtin_trap();
  if ((found & kPatchBootTable) != 0 &&
      (points.bootTableOffset + 32 > size || points.bootTableLength < kBootTableMinMatch ||
       points.bootTableLength > kBootTable.size())) {
    __builtin_trap();
  }
  // A reported sequence must lie inside the image with 13 bytes from its offset, though its length
  // is given as 12.
  if ((found & kPatchInitSequence) != 0 &&
      (points.initSequenceOffset + 13 > size || points.initSequenceLength != 12)) {
    __builtin_trap();
  }
  return 0;
}
