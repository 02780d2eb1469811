#pragma once
// Lookup tables shared by the HEX reader and writer, built at compile time.

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvane::hex_digits {

// Marks a character that is not a hexadecimal digit. Chosen so that OR-ing the
// nibbles of a whole record keeps the mark and a single test finds any of them.
inline constexpr std::uint8_t kNotDigit = 0x80;

inline constexpr std::array<std::uint8_t, 256> kNibble = [] {
  std::array<std::uint8_t, 256> t{};
  for (unsigned c = 0; c < 256; ++c) {
    if (c >= '0' && c <= '9') {
      t[c] = static_cast<std::uint8_t>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      t[c] = static_cast<std::uint8_t>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      t[c] = static_cast<std::uint8_t>(c - 'a' + 10);
    } else {
      t[c] = kNotDigit;
    }
  }
  return t;
}();

// The two upper-case digits of every byte value, high digit first.
inline constexpr std::array<char, 512> kByteDigits = [] {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::array<char, 512> t{};
  for (std::size_t b = 0; b < 256; ++b) {
    t[2 * b] = kDigits[b >> 4];
    t[2 * b + 1] = kDigits[b & 0xF];
  }
  return t;
}();

}  // namespace korvane::hex_digits
