#pragma once
// The emulated programmer's bus, shared by every benchmark of the process
// (umockdev keeps one test bed per process), and what one trip through the
// emulation costs by itself.

#include "emulated_bus.h"

namespace korvane::bench {

usbemu::EmulatedBus& SharedBus();
// What one ioctl the bed answers at once costs, in ms: measured on first use.
double IoctlCostMs();

}  // namespace korvane::bench
