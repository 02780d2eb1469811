#pragma once
// Finding the programmer's interface and its two bulk endpoints in the
// configuration descriptor, rather than assuming fixed endpoint numbers.

#include <cstdint>

#include "usb/usb_backend.h"

namespace korvane {

struct BulkInterface {
  std::uint8_t interfaceNumber = 0;
  std::uint8_t inEndpoint = 0;
  std::uint8_t outEndpoint = 0;
  std::uint16_t inPacketSize = 0;
};

// The first vendor-specific interface (alternate setting 0) that has both a
// bulk IN and a bulk OUT endpoint; the first of each kind when it has more.
// Returns false when the device offers no such interface.
bool FindBulkInterface(const ConfigDescriptor& config, BulkInterface& found);

}  // namespace korvane
