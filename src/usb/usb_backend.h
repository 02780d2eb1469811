#pragma once
// The few libusb services the real programmer needs, behind an interface so
// that everything above them runs against canned devices in the tests. Every
// call returns a libusb code: 0 on success, a negative LIBUSB_ERROR_* value on
// failure.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvane {

inline constexpr std::uint8_t kUsbClassVendorSpecific = 0xFF;
inline constexpr std::uint8_t kUsbEndpointDirIn = 0x80;
inline constexpr std::uint8_t kUsbTransferTypeMask = 0x03;
inline constexpr std::uint8_t kUsbTransferTypeBulk = 0x02;

struct EndpointDescriptor {
  std::uint8_t address = 0;     // bit 7 set for IN
  std::uint8_t attributes = 0;  // transfer type in bits 0-1
  std::uint16_t maxPacketSize = 0;
};

struct InterfaceDescriptor {
  std::uint8_t number = 0;
  std::uint8_t alternate = 0;
  std::uint8_t interfaceClass = 0;
  std::vector<EndpointDescriptor> endpoints;
};

struct ConfigDescriptor {
  std::vector<InterfaceDescriptor> interfaces;
};

// One device of the last enumeration.
struct BackendDevice {
  std::size_t ref = 0;  // the backend's name for it until the next enumeration
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::uint8_t bus = 0;
  std::uint8_t address = 0;
  std::uint8_t serialIndex = 0;  // string descriptor of the serial number, 0 for none
};

// An opened device; destroying it closes the device. Two threads may use one
// connection at once (a serial string read beside its owner's transfers), as
// libusb allows; the backend's own calls come from one thread at a time.
class UsbConnection {
 public:
  virtual ~UsbConnection() = default;
  // Detaches a kernel driver bound to the interface first (the cp210x serial
  // driver claims our ids) and lets it bind again on release.
  virtual int ClaimInterface(std::uint8_t number) = 0;
  virtual int ReleaseInterface(std::uint8_t number) = 0;
  // A vendor or standard request without a data stage.
  virtual int ControlOut(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                         std::uint16_t index, std::uint32_t timeoutMs) = 0;
  virtual int ClearHalt(std::uint8_t endpoint) = 0;
  // Bulk transfers; transferred is valid on a timeout too: the bytes moved
  // before it are not lost. BulkIn takes over the transfer StartIn put in
  // flight, if any, and on a timeout gives it up as a plain transfer would.
  virtual int BulkIn(std::uint8_t endpoint, std::uint8_t* data, std::size_t length, std::size_t& transferred,
                     std::uint32_t timeoutMs) = 0;
  virtual int BulkOut(std::uint8_t endpoint, const std::uint8_t* data, std::size_t length,
                      std::size_t& transferred, std::uint32_t timeoutMs) = 0;
  virtual int StringDescriptorAscii(std::uint8_t index, std::string& text) = 0;
  // Puts an IN transfer of up to length bytes in flight ahead of the next
  // BulkIn (bytes beyond what that one asks for wait for the one after).
  // Started before a command, it lets the answer come back with the
  // command's own completion rather than cost a round trip of its own. Does
  // nothing while one is in flight.
  virtual int StartIn(std::uint8_t endpoint, std::size_t length) = 0;
  // Gives up the transfer in flight and whatever it brought.
  virtual void DiscardIn() = 0;
};

class UsbBackend {
 public:
  virtual ~UsbBackend() = default;
  // Every device on the system; refs of an earlier enumeration become invalid.
  virtual int Enumerate(std::vector<BackendDevice>& devices) = 0;
  virtual int GetConfigDescriptor(std::size_t ref, ConfigDescriptor& config) = 0;
  virtual int Open(std::size_t ref, std::unique_ptr<UsbConnection>& connection) = 0;
};

// The backend over the system's libusb-1.0.
std::unique_ptr<UsbBackend> MakeLibusbBackend();

}  // namespace korvane
