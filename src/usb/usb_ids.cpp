/*
 * Parses the id setting into a list and answers whether an id is on it. The text is cut at commas
 * and plus signs, each piece is trimmed and split at its colon, and both halves must be four hex
 * digits. One bad piece fails the whole list.
 */
#include "usb/usb_ids.h"

#include <algorithm>
#include <utility>

namespace korvane {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Exactly four hex digits: a shorter or longer field is more likely a typo
// than an id.
bool ParseHex16(std::string_view s, std::uint16_t& out) {
  if (s.size() != 4) return false;
  unsigned value = 0;
  for (const char c : s) {
    const int digit = HexValue(c);
    if (digit < 0) return false;
    // "10C4" runs through 1, 16, 268 and 4292, which is 0x10C4; four digits cannot exceed 16 bits.
    value = value * 16 + static_cast<unsigned>(digit);
  }
  out = static_cast<std::uint16_t>(value);
  return true;
}

bool ParseItem(std::string_view item, UsbId& id) {
  item = Trim(item);
  const std::size_t colon = item.find(':');
  if (colon == std::string_view::npos) return false;
  // A second colon lands in the product field, which is then too long and fails.
  return ParseHex16(item.substr(0, colon), id.vendorId) && ParseHex16(item.substr(colon + 1), id.productId);
}

}  // namespace

bool ParseUsbIdList(std::string_view text, std::vector<UsbId>& ids) {
  ids.clear();
  // Collected apart from ids, so a failure in a later item leaves ids empty rather than half
  // filled.
  std::vector<UsbId> parsed;
  for (;;) {
    const std::size_t comma = text.find_first_of(",+");
    UsbId id;
    if (!ParseItem(text.substr(0, comma), id)) return false;
    // A repeated id is dropped without an error; the first one keeps its place.
    if (!UsbIdListed(parsed, id.vendorId, id.productId)) parsed.push_back(id);
    if (comma == std::string_view::npos) break;
    // A trailing separator leaves an empty item for the next round, which is refused.
    text.remove_prefix(comma + 1);
  }
  ids = std::move(parsed);
  return true;
}

bool UsbIdListed(const std::vector<UsbId>& ids, std::uint16_t vendorId, std::uint16_t productId) {
  return std::find(ids.begin(), ids.end(), UsbId{vendorId, productId}) != ids.end();
}

}  // namespace korvane
