#pragma once
// libusb's error codes in the terms of the port interface.

#include "link/usb_port.h"

namespace korvane {

// 0 and positive counts are success.
UsbResult MapLibusbError(int code);

}  // namespace korvane
