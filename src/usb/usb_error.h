#pragma once
// libusb's error codes in the terms of the port interface.

#include <string>

#include "link/usb_port.h"

namespace korvane {

// 0 and positive counts are success.
UsbResult MapLibusbError(int code);
// libusb's own description of a code, for the operator: a table look-up that
// needs no device, so canned codes show the real wording too.
std::string LibusbErrorText(int code);

}  // namespace korvane
