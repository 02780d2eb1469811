#pragma once
// What the real-programmer module offers: the libusb port and its id list.
// Port selection by name has its own header, port_by_name.h, in korvane_ports.

#include "usb/libusb_port.h"  // IWYU pragma: export
#include "usb/usb_ids.h"      // IWYU pragma: export
