// The bed must live under umockdev's preload library like the programs it
// starts (see emulated_bus.h): started without it, the binary starts itself
// again with it, so it runs by hand as it runs under CTest.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "emulated_bus.h"

int main(int argc, char** argv) {
  if (!korvane::usbemu::EmulatedBus::InMockEnvironment() && std::getenv("KORVANE_USBEMU_REEXEC") == nullptr) {
    ::setenv("KORVANE_USBEMU_REEXEC", "1", 1);
    ::setenv("LD_PRELOAD", "libumockdev-preload.so.0", 1);
    ::execv("/proc/self/exe", argv);
    return 127;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
