// The only file that calls libusb: each call is passed through as it is, so
// everything with a decision in it stays testable above this layer.
#include <libusb.h>

#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "usb/usb_backend.h"

namespace korvane {

namespace {

// libusb takes lengths as int, so a longer request is cut to INT_MAX instead of turning negative;
// the caller sees the shortfall in transferred.
int ToInt(std::size_t n) { return n > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n); }

int StatusCode(libusb_transfer_status status) {
  switch (status) {
    case LIBUSB_TRANSFER_COMPLETED:
      return 0;
    case LIBUSB_TRANSFER_TIMED_OUT:
    case LIBUSB_TRANSFER_CANCELLED:  // only ever by our own wait running out
      return LIBUSB_ERROR_TIMEOUT;
    case LIBUSB_TRANSFER_STALL:
      return LIBUSB_ERROR_PIPE;
    case LIBUSB_TRANSFER_NO_DEVICE:
      return LIBUSB_ERROR_NO_DEVICE;
    case LIBUSB_TRANSFER_OVERFLOW:
      return LIBUSB_ERROR_OVERFLOW;
    default:
      return LIBUSB_ERROR_IO;
  }
}

// The one IN transfer a connection may keep in flight. Its completion may be
// handled by any thread that runs libusb's events (another programmer's, or
// a serial-string read beside ours), so the flag it sets is read under a lock.
class InFlight {
 public:
  explicit InFlight(libusb_context* context) : context_(context), transfer_(libusb_alloc_transfer(0)) {}
  // Destroyed after its handle is closed: libusb lets go of a transfer it
  // never handed back when the handle closes, so it is ours to free then.
  ~InFlight() {
    if (transfer_ != nullptr) libusb_free_transfer(transfer_);
  }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;

  bool Pending() const { return pending_; }
  int Lost() const { return lost_; }
  bool HasLeftover() const { return !leftover_.empty(); }

  int Submit(libusb_device_handle* handle, std::uint8_t endpoint, std::size_t length) {
    if (transfer_ == nullptr) return LIBUSB_ERROR_NO_MEM;
    if (lost_ != 0) return lost_;
    buffer_.resize(std::max(buffer_.size(), length));
    SetDone(0);
    // No timeout of its own: the waits below bound it.
    libusb_fill_bulk_transfer(transfer_, handle, endpoint, buffer_.data(), ToInt(length), OnDone, this, 0);
    const int rc = libusb_submit_transfer(transfer_);
    pending_ = rc == 0;
    return rc;
  }

  // Waits up to timeoutMs for the transfer to complete; false when it has not.
  bool Wait(std::uint32_t timeoutMs, int& rc) {
    rc = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!IsDone()) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= until) return false;
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - now).count();
      timeval tv{static_cast<time_t>(left / 1000000), static_cast<suseconds_t>(left % 1000000)};
      const int r = libusb_handle_events_timeout_completed(context_, &tv, &done_);
      if (r < 0 && r != LIBUSB_ERROR_INTERRUPTED) {
        rc = r;
        return false;
      }
    }
    return true;
  }

  // Cancels the transfer and waits for libusb to hand it back: 0 when it
  // has, else the code every later transfer fails with (the transfer stays
  // libusb's until the handle closes).
  int Cancel() {
    if (!pending_ || lost_ != 0) return lost_;
    const int cancelled = libusb_cancel_transfer(transfer_);
    // A device that is gone may never give it back, and need not be waited for.
    if (cancelled == LIBUSB_ERROR_NO_DEVICE && !IsDone()) {
      lost_ = LIBUSB_ERROR_NO_DEVICE;
      return lost_;
    }
    int rc = 0;
    for (int i = 0; i < kCancelWaits && !IsDone(); ++i) Wait(kCancelWaitMs, rc);
    if (!IsDone()) {
      lost_ = LIBUSB_ERROR_IO;
      return lost_;
    }
    pending_ = false;
    return 0;
  }

  // Hands over what the completed transfer brought, up to length bytes.
  int Collect(std::uint8_t* data, std::size_t length, std::size_t& transferred) {
    pending_ = false;
    const auto got = static_cast<std::size_t>(std::max(transfer_->actual_length, 0));
    leftover_.insert(leftover_.end(), buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(got));
    const int rc = StatusCode(transfer_->status);
    transferred = TakeLeftover(data, length);
    return rc;
  }

  std::size_t TakeLeftover(std::uint8_t* data, std::size_t length) {
    const std::size_t n = std::min(length, leftover_.size());
    std::copy_n(leftover_.begin(), n, data);
    leftover_.erase(leftover_.begin(), leftover_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
  }

  void Discard() {
    static_cast<void>(Cancel());
    leftover_.clear();
  }

 private:
  static constexpr int kCancelWaits = 10;
  static constexpr std::uint32_t kCancelWaitMs = 100;

  static void LIBUSB_CALL OnDone(libusb_transfer* transfer) {
    static_cast<InFlight*>(transfer->user_data)->SetDone(1);
  }
  void SetDone(int value) {
    const std::lock_guard lock(mutex_);
    done_ = value;
  }
  bool IsDone() {
    const std::lock_guard lock(mutex_);
    return done_ != 0;
  }

  libusb_context* context_;
  libusb_transfer* transfer_;
  std::vector<std::uint8_t> buffer_;
  std::vector<std::uint8_t> leftover_;  // completed bytes the last BulkIn had no room for
  bool pending_ = false;                // the owning thread's alone
  int lost_ = 0;                        // why the transfer cannot be used again, once it cannot
  std::mutex mutex_;
  int done_ = 0;  // libusb also reads it, in its wait for completions
};

class LibusbConnection final : public UsbConnection {
 public:
  LibusbConnection(libusb_context* context, libusb_device_handle* handle) : handle_(handle), in_(context) {}
  ~LibusbConnection() override {
    in_.Discard();
    libusb_close(handle_);
  }
  LibusbConnection(const LibusbConnection&) = delete;
  LibusbConnection& operator=(const LibusbConnection&) = delete;

  int ClaimInterface(std::uint8_t number) override {
    // Not every platform can detach drivers; there the claim itself tells.
    libusb_set_auto_detach_kernel_driver(handle_, 1);
    return libusb_claim_interface(handle_, number);
  }
  int ReleaseInterface(std::uint8_t number) override {
    in_.Discard();
    return libusb_release_interface(handle_, number);
  }
  int ControlOut(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                 std::uint32_t timeoutMs) override {
    const int rc =
        libusb_control_transfer(handle_, requestType, request, value, index, nullptr, 0, timeoutMs);
    return rc < 0 ? rc : 0;
  }
  int ClearHalt(std::uint8_t endpoint) override { return libusb_clear_halt(handle_, endpoint); }
  int BulkIn(std::uint8_t endpoint, std::uint8_t* data, std::size_t length, std::size_t& transferred,
             std::uint32_t timeoutMs) override {
    transferred = 0;
    if (in_.Lost() != 0) return in_.Lost();
    if (in_.HasLeftover() && !in_.Pending()) {
      transferred = in_.TakeLeftover(data, length);
      return 0;
    }
    if (!in_.Pending()) {
      if (const int rc = in_.Submit(handle_, endpoint, length); rc < 0) return rc;
    }
    int rc = 0;
    if (!in_.Wait(timeoutMs, rc)) {
      // As a plain transfer's timeout: given up, with the bytes it had.
      if (const int lost = in_.Cancel(); lost < 0) return lost;
      const int collected = in_.Collect(data, length, transferred);
      return rc < 0 ? rc : collected;
    }
    return in_.Collect(data, length, transferred);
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
    text.assign(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(rc));
    return 0;
  }
  int StartIn(std::uint8_t endpoint, std::size_t length) override {
    if (in_.Pending() || in_.HasLeftover() || length == 0) return 0;
    return in_.Submit(handle_, endpoint, length);
  }
  void DiscardIn() override { in_.Discard(); }

 private:
  libusb_device_handle* handle_;
  InFlight in_;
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
    connection = std::make_unique<LibusbConnection>(context_, handle);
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
