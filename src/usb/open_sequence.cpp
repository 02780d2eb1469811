/*
 * Takes a bulk interface into service and out again, with vendor control requests sent while the
 * interface is claimed. The claim comes before the first request and the release after the last.
 * Return codes are libusb's: negative means failure, and values of zero or more come back as 0.
 */
#include "usb/open_sequence.h"

#include <libusb.h>

namespace korvane {

namespace {

int Control(UsbConnection& connection, std::uint8_t request, std::uint16_t value) {
  return connection.ControlOut(kVendorRequestOut, request, value, 0, kControlTimeoutMs);
}

}  // namespace

int RunOpenSequence(UsbConnection& connection, const BulkInterface& iface, const OpenOptions& options) {
  int rc = connection.ClaimInterface(iface.interfaceNumber);
  if (rc < 0) return rc;
  if (options.resetFirst) {
    // Only a vanished device ends the optional step; a stall is expected.
    rc = Control(connection, kRequestReset, kResetValue);
    // A stalled reset leaves rc negative, yet both halts are still cleared; a vanished device
    // skips every later step and its code is returned.
    if (rc != LIBUSB_ERROR_NO_DEVICE) rc = connection.ClearHalt(iface.inEndpoint);
    if (rc != LIBUSB_ERROR_NO_DEVICE) rc = connection.ClearHalt(iface.outEndpoint);
    if (rc != LIBUSB_ERROR_NO_DEVICE) rc = 0;
  }
  if (rc >= 0) rc = Control(connection, kRequestControl, kControlEnable);
  if (rc >= 0) rc = SendPurgeRequest(connection);
  if (rc < 0) {
    connection.ReleaseInterface(iface.interfaceNumber);
    return rc;
  }
  return 0;
}

int SendPurgeRequest(UsbConnection& connection) {
  const int rc = Control(connection, kRequestControl, kControlPurge);
  return rc < 0 ? rc : 0;
}

void RunCloseSequence(UsbConnection& connection, const BulkInterface& iface) {
  // Results are ignored here, so the release runs even when the device has gone.
  connection.DiscardIn();
  Control(connection, kRequestControl, kControlClose);
  connection.ReleaseInterface(iface.interfaceNumber);
}

}  // namespace korvane
