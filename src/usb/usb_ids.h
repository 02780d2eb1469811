#pragma once
// Which vendor:product ids count as our programmer. The family's default is
// 10C4:EA61, but devices ship with other product ids, so the list is a setting.

#include <cstdint>
#include <string_view>
#include <vector>

namespace korvane {

struct UsbId {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  friend bool operator==(const UsbId&, const UsbId&) = default;
};

inline constexpr std::string_view kDefaultUsbIds = "10C4:EA61";

// Parses "VVVV:PPPP[+VVVV:PPPP...]" (hex, either case, blanks around the
// items allowed; a comma separates items too, as the older bare list wrote them). Returns false and leaves
// ids empty on anything else, including an empty list: a typo must not silently match no device.
bool ParseUsbIdList(std::string_view text, std::vector<UsbId>& ids);

bool UsbIdListed(const std::vector<UsbId>& ids, std::uint16_t vendorId, std::uint16_t productId);

}  // namespace korvane
