/*
 * Reads Intel HEX text into an image of the full capacity, pre-filled with 0xFF, and stops at the
 * first end record or the first fault. The checks on a line run in a fixed order: length, digit
 * count, parity, checksum, count byte, then the record type, so a line with several faults reports
 * the earliest one. Address records replace a running base that later data records add to their
 * own address. On failure the length field carries a line number, and bytes stored before the
 * fault stay in the image.
 */
#include "reference_hex_parser.h"

#include <string>

namespace korvane::test {
namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

ReferenceResult ReferenceParse(std::string_view text, std::uint32_t capacity, const HexReadOptions& options) {
  ReferenceResult r{FileError::kOk, 0, kNoAddress, kNoAddress, std::vector<std::uint8_t>(capacity, 0xFF)};
  std::uint32_t lines = 0;
  std::uint64_t base = 0;
  std::size_t at = 0;
  const auto fail = [&](FileError code, std::uint32_t line) {
    r.code = code;
    r.length = line;
    r.lowest = kNoAddress;
    r.highest = kNoAddress;
    return r;
  };
  while (at < text.size()) {
    std::string line;
    while (at < text.size() && text[at] != '\r' && text[at] != '\n') {
      if (line.size() == options.maxLineLength) return fail(FileError::kLongRecord, lines + 1);
      line += text[at++];
    }
    if (at < text.size()) ++at;  // the terminator
    // The LF of a CR LF pair arrives here as an empty line. Skipping it before the count keeps
    // line numbers right, but blank lines go uncounted too.
    if (line.empty()) continue;
    ++lines;
    if (line.size() <= 10 || line[0] != ':') continue;
    std::size_t digits = 0;
    while (1 + digits < line.size() && DigitValue(line[1 + digits]) >= 0) ++digits;
    if (digits < 10) return fail(FileError::kShortRecord, lines);
    if (digits % 2 != 0 && !options.oddDigitsAllowed) return fail(FileError::kInvalidSymbol, lines);
    std::vector<unsigned> bytes;
    for (std::size_t i = 0; i + 1 < digits; i += 2) {
      bytes.push_back(static_cast<unsigned>(DigitValue(line[1 + i]) * 16 + DigitValue(line[2 + i])));
    }
    // With 11 digits, line[11] is the unpaired last one and becomes a sixth byte of its own value,
    // not shifted up.
    if (digits % 2 != 0) bytes.push_back(static_cast<unsigned>(DigitValue(line[digits])));
    unsigned sum = 0;
    for (unsigned b : bytes) sum += b;
    if (sum % 256 != 0) return fail(FileError::kBadChecksum, lines);
    const std::size_t n = bytes.size();
    if (bytes[0] != (n - 5) % 256) return fail(FileError::kBadRecordLength, lines);
    const std::uint64_t address = bytes[1] * 256 + bytes[2];
    const std::size_t count = n - 5;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count && i < 8; ++i) value = value * 256 + bytes[4 + i];
    switch (bytes[3]) {
      case 0:
        if (count == 0) break;
        if (base + address + count > capacity) return fail(FileError::kBufferTooSmall, lines);
        for (std::size_t i = 0; i < count; ++i)
          r.image[base + address + i] = static_cast<std::uint8_t>(bytes[4 + i]);
        if (r.lowest == kNoAddress || base + address < r.lowest)
          r.lowest = static_cast<std::uint32_t>(base + address);
        if (r.highest == kNoAddress || base + address + count - 1 > r.highest) {
          r.highest = static_cast<std::uint32_t>(base + address + count - 1);
        }
        break;
      case 1:
        r.length = r.highest == kNoAddress ? 0 : r.highest + 1;
        return r;
      case 2:
        if (count > 8) return fail(FileError::kBufferTooSmall, lines);
        if (count > 0) base = ((value % 0x100000000ULL) * 16) % 0x100000000ULL;
        break;
      case 3:
      case 5:
        if (count > 8) return fail(FileError::kBufferTooSmall, lines);
        break;
      case 4:
        if (count > 4) return fail(FileError::kBufferTooSmall, lines);
        // An upper half of 0x0004 gives base 0x40000. A record without data leaves the base as it
        // was.
        if (count > 0) base = (value % 65536) * 65536;
        break;
      default:
        break;
    }
  }
  return fail(FileError::kUnexpectedEnd, lines);
}

}  // namespace korvane::test
