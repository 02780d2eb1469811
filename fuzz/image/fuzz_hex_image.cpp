// ParseHexImage over any bytes, at the program's capacity and at small ones,
// with the program's rules and the converters' relaxed ones. Besides the
// sanitizers' checks, the results at the small capacities must equal those of
// the plain reader of the tests (code, line number, addresses, every byte);
// at the full capacity, where that reader is too slow to keep the fuzzer
// going, they must be consistent.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "image/image.h"
#include "reference_hex_parser.h"

namespace {

using korvane::FileError;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

std::vector<std::uint8_t>& Destination() {
  static std::vector<std::uint8_t> dest(korvane::kImageCapacity);
  return dest;
}

void ParseFull(std::string_view text, const korvane::HexReadOptions& options) {
  std::uint32_t length = korvane::kImageCapacity;
  std::uint32_t lowest = 0;
  std::uint32_t highest = 0;
  const FileError code =
      korvane::ParseHexImage(text, Destination().data(), length, &lowest, &highest, nullptr, options);
  if (code == FileError::kOk) {
    Check(length <= korvane::kImageCapacity);
    Check(length == 0 ? lowest == korvane::kNoAddress && highest == korvane::kNoAddress
                      : highest + 1 == length && lowest <= highest);
  } else {
    Check(length <= text.size());
    Check(code >= FileError::kUnexpectedEnd && code <= FileError::kBufferTooSmall);
  }
}

void ParseCompared(std::string_view text, std::uint32_t capacity, const korvane::HexReadOptions& options) {
  std::vector<std::uint8_t>& dest = Destination();
  std::uint32_t length = capacity;
  std::uint32_t lowest = 0;
  std::uint32_t highest = 0;
  const FileError code =
      korvane::ParseHexImage(text, dest.data(), length, &lowest, &highest, nullptr, options);
  const korvane::test::ReferenceResult want = korvane::test::ReferenceParse(text, capacity, options);
  Check(code == want.code);
  Check(length == want.length);
  if (code == FileError::kOk) Check(lowest == want.lowest && highest == want.highest);
  Check(std::equal(want.image.begin(), want.image.end(), dest.begin()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const korvane::HexReadOptions strict{};
  const korvane::HexReadOptions relaxed{521, true};
  for (const korvane::HexReadOptions& options : {strict, relaxed}) {
    ParseFull(text, options);
    ParseCompared(text, 0x40, options);
    ParseCompared(text, 0x2000, options);
  }
  return 0;
}
