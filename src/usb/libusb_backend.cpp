// The only file that calls libusb: each call is passed through as it is, so
// everything with a decision in it stays testable above this layer.
#include <libusb.h>

#include <climits>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "usb/usb_backend.h"

namespace korvane {

namespace {

// libusb takes lengths as int, so a longer request is cut to INT_MAX instead of turning negative;
// the caller sees the shortfall in transferred.
int ToInt(std::size_t n) { return n > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n); }

// Owns one open handle until destruction, hence no copies: a second owner would close it twice.
// Failures come back as negative libusb codes.
class LibusbConnection final : public UsbConnection {
 public:
  explicit LibusbConnection(libusb_device_handle* handle) : handle_(handle) {}
  ~LibusbConnection() override { libusb_close(handle_); }
  LibusbConnection(const LibusbConnection&) = delete;
  LibusbConnection& operator=(const LibusbConnection&) = delete;

  int ClaimInterface(std::uint8_t number) override {
    // Not every platform can detach drivers; there the claim itself tells.
    libusb_set_auto_detach_kernel_driver(handle_, 1);
    return libusb_claim_interface(handle_, number);
  }
  // With auto-detach switched on by the claim, releasing also lets libusb reattach the kernel
  // driver it had detached.
  int ReleaseInterface(std::uint8_t number) override { return libusb_release_interface(handle_, number); }
  int ControlOut(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                 std::uint32_t timeoutMs) override {
    // The request has no data stage; a non-negative byte count is folded into 0, so callers see
    // just 0 or an error.
    const int rc =
        libusb_control_transfer(handle_, requestType, request, value, index, nullptr, 0, timeoutMs);
    return rc < 0 ? rc : 0;
  }
  int ClearHalt(std::uint8_t endpoint) override { return libusb_clear_halt(handle_, endpoint); }
  int BulkIn(std::uint8_t endpoint, std::uint8_t* data, std::size_t length, std::size_t& transferred,
             std::uint32_t timeoutMs) override {
    int moved = 0;
    const int rc = libusb_bulk_transfer(handle_, endpoint, data, ToInt(length), &moved, timeoutMs);
    // Set whatever rc says, because a transfer that times out may have moved data: 10 of 64 bytes
    // before the timeout give transferred 10 together with LIBUSB_ERROR_TIMEOUT.
    transferred = moved > 0 ? static_cast<std::size_t>(moved) : 0;
    return rc;
  }
  int BulkOut(std::uint8_t endpoint, const std::uint8_t* data, std::size_t length, std::size_t& transferred,
              std::uint32_t timeoutMs) override {
    int moved = 0;
    // libusb never writes to the buffer of an OUT transfer.
    const int rc = libusb_bulk_transfer(handle_, endpoint, const_cast<std::uint8_t*>(data),  // NOLINT
                                        ToInt(length), &moved, timeoutMs);
    transferred = moved > 0 ? static_cast<std::size_t>(moved) : 0;
    return rc;
  }
  int StringDescriptorAscii(std::uint8_t index, std::string& text) override {
    unsigned char buffer[256] = {};  // NOLINT(*-avoid-c-arrays): the descriptor's own limit
    const int rc = libusb_get_string_descriptor_ascii(handle_, index, buffer, sizeof buffer);
    if (rc < 0) return rc;
    // On success rc is the string's length without its terminator, so exactly that many bytes are
    // taken. On failure text keeps its old value.
    text.assign(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(rc));
    return 0;
  }

 private:
  libusb_device_handle* handle_;
};

// Flattens interfaces and their alternate settings into one list: an interface with two settings
// becomes two entries with the same number. Values are copied, so out stays valid after the libusb
// descriptor is freed.
void Convert(const libusb_config_descriptor& in, ConfigDescriptor& out) {
  out.interfaces.clear();
  for (int i = 0; i < in.bNumInterfaces; ++i) {
    const libusb_interface& iface = in.interface[i];
    for (int a = 0; a < iface.num_altsetting; ++a) {
      const libusb_interface_descriptor& alt = iface.altsetting[a];
      InterfaceDescriptor d;
      d.number = alt.bInterfaceNumber;
      d.alternate = alt.bAlternateSetting;
      d.interfaceClass = alt.bInterfaceClass;
      for (int e = 0; e < alt.bNumEndpoints; ++e) {
        const libusb_endpoint_descriptor& ep = alt.endpoint[e];
        d.endpoints.push_back({ep.bEndpointAddress, ep.bmAttributes, ep.wMaxPacketSize});
      }
      out.interfaces.push_back(std::move(d));
    }
  }
}

// Holds the libusb context and the latest device list. A ref is a position in that list, so each
// Enumerate call invalidates the earlier refs. Nothing locks here; LibusbPort makes its Enumerate,
// GetConfigDescriptor and Open calls under its catalogMutex_.
class LibusbBackend final : public UsbBackend {
 public:
  LibusbBackend() = default;
  ~LibusbBackend() override {
    // The listed devices belong to the context, so they are released before libusb_exit.
    FreeList();
    if (context_ != nullptr) libusb_exit(context_);
  }
  LibusbBackend(const LibusbBackend&) = delete;
  LibusbBackend& operator=(const LibusbBackend&) = delete;

  int Enumerate(std::vector<BackendDevice>& devices) override {
    devices.clear();
    FreeList();
    // Retried on every count: a system without a USB bus yet may get one.
    if (context_ == nullptr) {
      const int rc = libusb_init(&context_);
      if (rc < 0) {
        // Keeps the context null after a failed start, so that the next call tries libusb_init
        // again.
        context_ = nullptr;
        return rc;
      }
    }
    const ssize_t n = libusb_get_device_list(context_, &list_);
    if (n < 0) {
      // FreeList has already set count_ to 0, so after this failure every ref is refused.
      list_ = nullptr;
      return static_cast<int>(n);
    }
    count_ = static_cast<std::size_t>(n);
    for (std::size_t i = 0; i < count_; ++i) {
      libusb_device_descriptor dd{};
      // An unreadable device is skipped, but refs still follow list positions: if the second of
      // three fails, the refs are 0 and 2.
      if (libusb_get_device_descriptor(list_[i], &dd) < 0) continue;
      devices.push_back({i, dd.idVendor, dd.idProduct, libusb_get_bus_number(list_[i]),
                         libusb_get_device_address(list_[i]), dd.iSerialNumber});
    }
    return 0;
  }

  int GetConfigDescriptor(std::size_t ref, ConfigDescriptor& config) override {
    // Also covers a call before the first enumeration, when count_ is 0 and list_ is null.
    if (ref >= count_) return LIBUSB_ERROR_NOT_FOUND;
    libusb_config_descriptor* raw = nullptr;
    int rc = libusb_get_active_config_descriptor(list_[ref], &raw);
    // A device not configured yet still tells what its first configuration offers.
    if (rc == LIBUSB_ERROR_NOT_FOUND) rc = libusb_get_config_descriptor(list_[ref], 0, &raw);
    if (rc < 0) return rc;
    Convert(*raw, config);
    libusb_free_config_descriptor(raw);
    return 0;
  }

  int Open(std::size_t ref, std::unique_ptr<UsbConnection>& connection) override {
    if (ref >= count_) return LIBUSB_ERROR_NOT_FOUND;
    libusb_device_handle* handle = nullptr;
    const int rc = libusb_open(list_[ref], &handle);
    if (rc < 0) return rc;
    // From here the connection object closes the handle; on the error paths above, connection is
    // left as it was.
    connection = std::make_unique<LibusbConnection>(handle);
    return 0;
  }

 private:
  // Passing 1 also drops the list's reference on each device. Clearing both members makes a
  // repeated call harmless.
  void FreeList() {
    // Open handles hold their own reference to their device.
    if (list_ != nullptr) libusb_free_device_list(list_, 1);
    list_ = nullptr;
    count_ = 0;
  }

  libusb_context* context_ = nullptr;
  libusb_device** list_ = nullptr;
  std::size_t count_ = 0;
};

}  // namespace

// Makes no libusb call itself: the context is created by the first Enumerate, which is where a
// failed start is reported.
std::unique_ptr<UsbBackend> MakeLibusbBackend() { return std::make_unique<LibusbBackend>(); }

}  // namespace korvane
