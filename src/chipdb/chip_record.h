#pragma once
// One line of the chip table and the walk over the table's lines.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "chipdb/chip_database.h"
#include "core/chip_types.h"

namespace korvane {

inline constexpr std::size_t kChipNameLimit = 63;
inline constexpr std::size_t kChipSeriesLimit = 31;
inline constexpr std::uint32_t kBaseArchitectureCount = 24;

struct ChipRecord {
  std::string_view name;    // OEM code page bytes; valid until the reader moves on
  std::string_view series;  // the same
  std::uint32_t type = 0;
  std::uint32_t total = 0;
  std::uint32_t code = 0;
  std::uint32_t charSize = 0;
  std::uint32_t pages = 0;
  std::uint32_t p26 = 0;
  std::array<std::uint16_t, 4> gpf{};
  std::uint32_t basis = 0;
  FamilyMask family = 0;  // 0: the record never matches
};

// The family a record's type and series give it; 0 for none.
FamilyMask ChipFamilyOf(std::uint32_t type, std::string_view series);

// The name shown after "based on"; a text of its own for an index outside 1..24.
std::string_view BaseArchitectureName(std::uint32_t basis);

// Parses one line as the line reader leaves it (control bytes already turned
// into spaces, at most 511 bytes). The views in out point into line; after a
// failure out holds whatever fields were read.
bool ParseChipLine(std::string_view line, ChipRecord& out);

// The record as a table line spells it, without its line end.
std::string ChipRecordLine(const ChipRecord& record);

class ChipRecordReader {
 public:
  enum class Line : std::uint8_t { kEnd, kRecord, kSkipped };

  explicit ChipRecordReader(const ChipDatabase& database) : text_(database.Bytes()) {}
  explicit ChipRecordReader(std::span<const unsigned char> text) : text_(text) {}

  // Reads the next line. On kRecord, out holds it until the next call; on
  // kSkipped its contents mean nothing.
  Line Next(ChipRecord& out);

  std::size_t Offset() const { return offset_; }

 private:
  static constexpr std::size_t kPiece = 512;

  std::span<const unsigned char> text_;
  std::size_t offset_ = 0;
  std::array<char, kPiece> line_{};
};

}  // namespace korvane
