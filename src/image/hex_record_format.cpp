/*
 * Formats bytes as Intel HEX text in a buffer the caller provides. The record functions write at
 * out and return the position just past their text, so calls chain; they neither check the room
 * left nor add a terminating null. AreaFormatter puts out one data record per call, and
 * AreaTextSize walks an area in the same steps to tell how much text it takes.
 */
#include "image/hex_record_format.h"

#include <algorithm>
#include <cstring>

#include "image/hex_digits.h"

namespace korvane {
namespace {

using hex_digits::kByteDigits;

inline char* PutByte(char* out, std::uint8_t byte) {
  std::memcpy(out, &kByteDigits[2 * static_cast<std::size_t>(byte)], 2);
  return out + 2;
}

// Makes the bytes of a record add up to 0 modulo 256: a sum of 0x0A gives 0xF6, and a sum of 0
// gives 0x100, which the cast cuts to 0.
inline std::uint8_t Checksum(unsigned sum) { return static_cast<std::uint8_t>(0x100 - (sum & 0xFF)); }

}  // namespace

char* FormatAddressRecord(char* out, std::uint16_t upper) {
  std::memcpy(out, ":02000004", 9);
  out += 9;
  const auto high = static_cast<std::uint8_t>(upper >> 8);
  const auto low = static_cast<std::uint8_t>(upper & 0xFF);
  out = PutByte(out, high);
  out = PutByte(out, low);
  out = PutByte(out, Checksum(2U + 4U + high + low));
  *out++ = '\n';
  return out;
}

char* FormatDataRecord(char* out, std::uint16_t address, const std::uint8_t* data, std::size_t count) {
  const auto high = static_cast<std::uint8_t>(address >> 8);
  const auto low = static_cast<std::uint8_t>(address & 0xFF);
  unsigned sum = static_cast<unsigned>(count) + high + low;
  *out++ = ':';
  out = PutByte(out, static_cast<std::uint8_t>(count));
  out = PutByte(out, high);
  out = PutByte(out, low);
  *out++ = '0';
  *out++ = '0';
  for (std::size_t i = 0; i < count; ++i) {
    sum += data[i];
    out = PutByte(out, data[i]);
  }
  out = PutByte(out, Checksum(sum));
  *out++ = '\n';
  return out;
}

char* FormatEndRecord(char* out, bool lineEnd) {
  std::memcpy(out, ":00000001FF\n", 12);
  // All 12 characters are written in either case, so the buffer needs room for the newline even
  // when it is not counted.
  return out + (lineEnd ? 12 : 11);
}

char* AreaFormatter::Next(char* out) {
  if (done_) return out;
  if (extended_) {
    // Checked at the start of each record only: the callers' areas begin on
    // 32-byte boundaries, so no record crosses a 64 KiB page.
    const auto upper = static_cast<std::uint16_t>(address_ >> 16);
    if (!haveUpper_ || upper != upper_) {
      out = FormatAddressRecord(out, upper);
      upper_ = upper;
      haveUpper_ = true;
    }
  }
  const std::size_t count = std::min(kRecordDataBytes, remaining_);
  out = FormatDataRecord(out, static_cast<std::uint16_t>(address_ & 0xFFFF), data_, count);
  data_ += count;
  address_ += static_cast<std::uint32_t>(count);
  remaining_ -= count;
  done_ = remaining_ == 0;
  return out;
}

std::size_t AreaTextSize(bool extended, std::uint32_t address, std::size_t count) {
  std::size_t size = 0;
  bool haveUpper = false;
  std::uint16_t last = 0;
  // A count of 0 still takes one turn, for a data record without data.
  do {
    if (extended) {
      const auto upper = static_cast<std::uint16_t>(address >> 16);
      if (!haveUpper || upper != last) {
        // Nine characters of prefix, three bytes as six digits, and the newline.
        size += 16;
        last = upper;
        haveUpper = true;
      }
    }
    const std::size_t n = std::min(kRecordDataBytes, count);
    // Colon, count, address, type, checksum and newline make 12; 16 data bytes bring the record to
    // 44.
    size += 12 + 2 * n;
    address += static_cast<std::uint32_t>(n);
    count -= n;
  } while (count > 0);
  return size;
}

}  // namespace korvane
