#pragma once
// The text of single Intel HEX records, written into caller-provided space.
// Shared by the file writer and the in-memory formatter. Internal to the
// image module.

#include <cstddef>
#include <cstdint>

namespace korvane {

// Longest data record (32 bytes) with the address record that may precede it.
inline constexpr std::size_t kMaxRecordText = 16 + 76;
// Data bytes in one record.
inline constexpr std::size_t kRecordDataBytes = 32;

// ":02000004" upper, checksum, LF. Returns the end of the text.
char* FormatAddressRecord(char* out, std::uint16_t upper);
// ":" count, address, "00", data, checksum, LF; count at most 32.
char* FormatDataRecord(char* out, std::uint16_t address, const std::uint8_t* data, std::size_t count);
// ":00000001FF", with or without its LF.
char* FormatEndRecord(char* out, bool lineEnd);

// Formats one area the way WriteHexRecords does, in pieces: each call writes
// at most kMaxRecordText characters and advances the area.
class AreaFormatter {
 public:
  AreaFormatter(bool extended, std::uint32_t address, const std::uint8_t* data, std::size_t count)
      : extended_(extended), address_(address), data_(data), remaining_(count) {}

  bool done() const { return done_; }
  char* Next(char* out);

 private:
  bool extended_;
  bool haveUpper_ = false;
  std::uint16_t upper_ = 0;
  std::uint32_t address_;
  const std::uint8_t* data_;
  std::size_t remaining_;
  bool done_ = false;
};

// The characters WriteHexRecords writes for an area of count bytes.
std::size_t AreaTextSize(bool extended, std::uint32_t address, std::size_t count);

}  // namespace korvane
