/*
 * Folds libusb's codes into the port's few results, with kFailed for those that have no case of
 * their own.
 */
#include "usb/usb_error.h"

#include <libusb.h>

namespace korvane {

UsbResult MapLibusbError(int code) {
  if (code >= 0) return UsbResult::kOk;
  switch (code) {
    case LIBUSB_ERROR_ACCESS:
      return UsbResult::kAccessDenied;
    case LIBUSB_ERROR_NO_DEVICE:
    // A missing entity is reported the same way as an unplugged device.
    case LIBUSB_ERROR_NOT_FOUND:
      return UsbResult::kNoDevice;
    case LIBUSB_ERROR_TIMEOUT:
      return UsbResult::kTimeout;
    default:
      return UsbResult::kFailed;
  }
}

std::string LibusbErrorText(int code) { return libusb_strerror(code); }

}  // namespace korvane
