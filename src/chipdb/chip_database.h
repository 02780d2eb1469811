#pragma once
// The chip table text. Identification reads it from the first byte to the last
// every time; nothing parsed from it is kept.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "core/input_file.h"

namespace korvane {

enum class ChipDbStatus : std::uint8_t {
  kOk = 0,
  kCannotOpen = 1,
  kCannotRead = 2,
  kEmpty = 3,
  kTooLarge = 4,
  kNoRecords = 5,  // the text holds no line that parses as a chip record
  kNotAFile = 6,   // a folder, FIFO or device: never opened, as a FIFO would hold the reader
};

// A table file larger than this is refused; the shipped table is about 160 KB.
inline constexpr std::size_t kMaxChipTableBytes = std::size_t{16} << 20;

class ChipDatabase {
 public:
  ChipDatabase() = default;

  // A table over bytes that outlive it (the one compiled into the program).
  static ChipDatabase View(std::span<const unsigned char> text);
  // A table holding its own copy of the bytes.
  static ChipDatabase Copy(std::span<const unsigned char> text);
  static ChipDatabase Copy(std::string_view text);
  static ChipDatabase Own(std::vector<unsigned char>&& text);

  std::span<const unsigned char> Bytes() const {
    return external_ != nullptr ? std::span<const unsigned char>(external_, externalSize_)
                                : std::span<const unsigned char>(owned_);
  }
  std::size_t Size() const { return Bytes().size(); }

 private:
  std::vector<unsigned char> owned_;
  const unsigned char* external_ = nullptr;
  std::size_t externalSize_ = 0;
};

// The table compiled into the program.
ChipDbStatus LoadChipDatabase(ChipDatabase& out);

// A table file the operator supplies, read whole. out is left alone on failure.
ChipDbStatus LoadChipDatabaseFile(const std::filesystem::path& path, ChipDatabase& out);

// A table file's bytes, read whole but not checked; out is left alone on
// failure. With kNotAFile, kind (when given) says what stood at the name.
ChipDbStatus ReadChipTableFile(const std::filesystem::path& path, std::vector<unsigned char>& out,
                               InputKind* kind = nullptr);

// The operator's text for a failed load; empty for kOk.
std::string_view ChipDbStatusText(ChipDbStatus status);

}  // namespace korvane
