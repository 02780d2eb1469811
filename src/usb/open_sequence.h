#pragma once
// The vendor requests that bring the bulk-transfer device up and down. The
// device moves no data until it has been told to enable its transfers.

#include <cstdint>

#include "usb/descriptor_walk.h"
#include "usb/usb_backend.h"

namespace korvane {

inline constexpr std::uint8_t kVendorRequestOut = 0x40;  // vendor, host to device, device recipient
inline constexpr std::uint8_t kRequestReset = 0x00;
inline constexpr std::uint16_t kResetValue = 0xFFFF;
inline constexpr std::uint8_t kRequestControl = 0x02;
inline constexpr std::uint16_t kControlPurge = 0x0001;
inline constexpr std::uint16_t kControlEnable = 0x0002;
inline constexpr std::uint16_t kControlClose = 0x0004;
inline constexpr std::uint32_t kControlTimeoutMs = 1000;

struct OpenOptions {
  // Some hosts reset the device's state and clear both endpoint halts first,
  // which also resynchronises data toggles left over by a program that died
  // with the device open. A device that does not know the reset request only
  // stalls it, so failures of this step are not fatal.
  bool resetFirst = true;
};

// Claims the interface and enables the device. On failure the interface is
// released again; returns the libusb code of the step that failed.
int RunOpenSequence(UsbConnection& connection, const BulkInterface& iface, const OpenOptions& options = {});
// Sends the purge request (the device's own queues in both directions).
int SendPurgeRequest(UsbConnection& connection);
// Tells the device we are done and releases the interface; best effort,
// the device may already be gone.
void RunCloseSequence(UsbConnection& connection, const BulkInterface& iface);

}  // namespace korvane
