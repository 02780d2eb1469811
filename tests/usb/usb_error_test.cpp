/*
 * Checks, through one table, how libusb return codes become port results. Zero and positive values
 * count as success, a few errors keep a meaning of their own, and the other negative codes listed,
 * even the unknown -1000, become a general failure.
 */
#include "usb/usb_error.h"

#include <gtest/gtest.h>
#include <libusb.h>

namespace korvane {
namespace {

TEST(LibusbErrorMapping, NamesTheFailuresThePortExplains) {
  const struct {
    int code;
    UsbResult result;
  } cases[] = {
      {LIBUSB_SUCCESS, UsbResult::kOk},
      {7, UsbResult::kOk},  // a byte count from a control transfer
      {LIBUSB_ERROR_ACCESS, UsbResult::kAccessDenied},
      {LIBUSB_ERROR_NO_DEVICE, UsbResult::kNoDevice},
      {LIBUSB_ERROR_NOT_FOUND, UsbResult::kNoDevice},
      {LIBUSB_ERROR_TIMEOUT, UsbResult::kTimeout},
      {LIBUSB_ERROR_IO, UsbResult::kFailed},
      {LIBUSB_ERROR_PIPE, UsbResult::kFailed},
      {LIBUSB_ERROR_BUSY, UsbResult::kFailed},
      {LIBUSB_ERROR_OVERFLOW, UsbResult::kFailed},
      {LIBUSB_ERROR_OTHER, UsbResult::kFailed},
      {-1000, UsbResult::kFailed},
  };
  for (const auto& c : cases) EXPECT_EQ(MapLibusbError(c.code), c.result) << c.code;
}

}  // namespace
}  // namespace korvane
