#pragma once
// The programmer link: what other modules may use.

#include "link/bus_scripts.h"      // IWYU pragma: export
#include "link/chip_memory.h"      // IWYU pragma: export
#include "link/discovery.h"        // IWYU pragma: export
#include "link/programmer_link.h"  // IWYU pragma: export
#include "link/usb_port.h"         // IWYU pragma: export
