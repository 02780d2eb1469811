#include "usb/libusb_port.h"

#include <libusb.h>

#include <algorithm>
#include <array>
#include <utility>

#include "core/text_table.h"
#include "usb/udev_rules.h"
#include "usb/usb_error.h"

namespace korvane {

namespace {

bool SameDevice(const BackendDevice& a, const BackendDevice& b) {
  return a.bus == b.bus && a.address == b.address;
}

// The wait of one transfer: at least 1 ms, since libusb reads 0 as "forever",
// and every transfer gets one try even when the timeout is 0.
std::uint32_t Slice(std::uint64_t now, std::uint64_t deadline) {
  const std::uint64_t left = deadline > now ? deadline - now : 0;
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(left, 1, kIoSliceMs));
}

// What one thread last counted on a port, and the last failure it was told
// of. One port at a time per thread: discovery counts and opens in one go.
struct ThreadView {
  std::uint64_t port = 0;
  std::vector<BackendDevice> listed;
  std::string lastError;
};

ThreadView& View(std::uint64_t port) {
  thread_local ThreadView view;
  if (view.port != port) view = ThreadView{port, {}, {}};
  return view;
}

std::uint64_t NewPortId() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

LibusbPort::LibusbPort(std::unique_ptr<UsbBackend> backend, std::vector<UsbId> ids, Clock& clock,
                       OpenOptions options)
    : id_(NewPortId()),
      backend_(std::move(backend)),
      ids_(std::move(ids)),
      clock_(clock),
      options_(options) {}

LibusbPort::~LibusbPort() {
  for (auto& [handle, open] : open_) {
    if (open->usable) RunCloseSequence(*open->connection, open->iface);
  }
}

UsbResult LibusbPort::CountDevices(std::uint32_t& count) {
  count = 0;
  ThreadView& view = View(id_);
  view.listed.clear();
  view.lastError.clear();
  std::vector<BackendDevice> all;
  int rc = 0;
  {
    const std::lock_guard lock(catalogMutex_);
    rc = backend_->Enumerate(all);
    // The refs of the earlier enumeration are gone, whatever this one found.
    current_.clear();
    if (rc >= 0) {
      for (const BackendDevice& d : all) {
        if (UsbIdListed(ids_, d.vendorId, d.productId)) current_.push_back(d);
      }
      // Bus order, so that "the first programmer" is the same one on every count.
      std::stable_sort(current_.begin(), current_.end(), [](const BackendDevice& a, const BackendDevice& b) {
        return a.bus != b.bus ? a.bus < b.bus : a.address < b.address;
      });
      view.listed = current_;
    }
  }
  if (rc < 0) {
    // Without it "no programmer found" would hide that libusb never looked.
    view.lastError = FormatText<22214>(LibusbErrorText(rc));
    return MapLibusbError(rc);
  }
  count = static_cast<std::uint32_t>(view.listed.size());
  return UsbResult::kOk;
}

UsbResult LibusbPort::GetSerialString(std::uint32_t index, SerialBuffer& serial) {
  BackendDevice device;
  std::shared_ptr<OpenDevice> open;
  std::unique_ptr<UsbConnection> connection;
  int rc = 0;
  {
    const std::lock_guard lock(catalogMutex_);
    if (!Resolve(index, device)) return UsbResult::kNoDevice;
    if (device.serialIndex == 0) return UsbResult::kFailed;
    open = FindOpen(device);
    if (open == nullptr) rc = backend_->Open(device.ref, connection);
  }
  // The descriptor request itself runs unlocked: over our own open
  // connection it goes beside its owner's transfers, as libusb allows.
  std::string text;
  if (rc >= 0) {
    UsbConnection& over = open != nullptr ? *open->connection : *connection;
    rc = over.StringDescriptorAscii(device.serialIndex, text);
  }
  if (rc < 0) return Explain(rc, device);
  const std::size_t n = std::min(text.size(), serial.size() - 1);
  std::copy_n(text.begin(), n, serial.begin());
  serial[n] = '\0';
  return UsbResult::kOk;
}

UsbResult LibusbPort::Open(std::uint32_t index, UsbHandle& handle) {
  handle = kNoUsbHandle;
  auto open = std::make_shared<OpenDevice>();
  UsbHandle opened = kNoUsbHandle;
  {
    const std::lock_guard lock(catalogMutex_);
    if (!Resolve(index, open->device)) return UsbResult::kNoDevice;
    // A second claim of our own interface would only fail as "busy" and blame
    // another program.
    if (FindOpen(open->device) != nullptr) return UsbResult::kFailed;
    ConfigDescriptor config;
    int rc = backend_->GetConfigDescriptor(open->device.ref, config);
    if (rc < 0) return Explain(rc, open->device);
    if (!FindBulkInterface(config, open->iface)) return UsbResult::kFailed;
    rc = backend_->Open(open->device.ref, open->connection);
    if (rc < 0) return Explain(rc, open->device);
    // Listed before its open sequence runs, so that no other thread claims it meanwhile.
    opened = nextHandle_++;
    open_.emplace(opened, open);
  }
  const int rc = RunOpenSequence(*open->connection, open->iface, options_);
  {
    const std::lock_guard lock(catalogMutex_);
    if (rc < 0) {
      open_.erase(opened);
    } else {
      open->usable = true;
      cancelled_.store(false, std::memory_order_release);
    }
  }
  if (rc < 0) {
    const BackendDevice device = open->device;
    open.reset();  // closes the connection
    return Explain(rc, device);
  }
  // A complaint about a device passed over earlier would now mislead.
  SetLastError({});
  handle = opened;
  return UsbResult::kOk;
}

void LibusbPort::SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) {
  readTimeoutMs_.store(readMs, std::memory_order_relaxed);
  writeTimeoutMs_.store(writeMs, std::memory_order_relaxed);
}

UsbResult LibusbPort::Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& done) {
  done = 0;
  if (cancelled_.load(std::memory_order_acquire)) return UsbResult::kFailed;
  const std::shared_ptr<OpenDevice> open = Find(handle);
  if (open == nullptr || (buffer == nullptr && count != 0)) return UsbResult::kFailed;
  done = static_cast<std::uint32_t>(open->queue.Take(buffer, count));
  if (done == count) return UsbResult::kOk;
  const std::uint64_t deadline = clock_.NowMs() + readTimeoutMs_.load(std::memory_order_relaxed);
  for (;;) {
    if (cancelled_.load(std::memory_order_acquire)) return UsbResult::kFailed;
    const std::size_t before = open->queue.Size();
    const UsbResult result = FillQueue(*open, Slice(clock_.NowMs(), deadline));
    const bool arrived = open->queue.Size() > before;
    done += static_cast<std::uint32_t>(open->queue.Take(buffer + done, count - done));
    if (result != UsbResult::kOk) return result;
    if (done == count) return UsbResult::kOk;
    if (clock_.NowMs() >= deadline) return UsbResult::kTimeout;
    // An empty success (a zero-length packet) must not turn this into a spin.
    if (!arrived) clock_.Pause();
  }
}

UsbResult LibusbPort::Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t count,
                            std::uint32_t& done) {
  done = 0;
  if (cancelled_.load(std::memory_order_acquire)) return UsbResult::kFailed;
  const std::shared_ptr<OpenDevice> open = Find(handle);
  if (open == nullptr || (buffer == nullptr && count != 0)) return UsbResult::kFailed;
  if (count == 0) return UsbResult::kOk;
  // Whatever the device answers to this comes back with the write's own
  // completion instead of a round trip of its own; a failed start shows in
  // the next read.
  if (const std::size_t want = InTransferRoom(*open); want > 0) {
    static_cast<void>(open->connection->StartIn(open->iface.inEndpoint, want));
  }
  const std::uint64_t deadline = clock_.NowMs() + writeTimeoutMs_.load(std::memory_order_relaxed);
  for (;;) {
    if (cancelled_.load(std::memory_order_acquire)) return UsbResult::kFailed;
    std::size_t moved = 0;
    const int rc = open->connection->BulkOut(open->iface.outEndpoint, buffer + done, count - done, moved,
                                             Slice(clock_.NowMs(), deadline));
    moved = std::min<std::size_t>(moved, count - done);
    done += static_cast<std::uint32_t>(moved);
    if (rc < 0 && rc != LIBUSB_ERROR_TIMEOUT) return MapLibusbError(rc);
    if (done == count) return UsbResult::kOk;
    if (clock_.NowMs() >= deadline) return UsbResult::kTimeout;
    if (rc >= 0 && moved == 0) clock_.Pause();
  }
}

UsbResult LibusbPort::Purge(UsbHandle handle) {
  if (cancelled_.load(std::memory_order_acquire)) return UsbResult::kFailed;
  const std::shared_ptr<OpenDevice> open = Find(handle);
  if (open == nullptr) return UsbResult::kFailed;
  // A transfer still in flight would bring back bytes from before the purge.
  open->connection->DiscardIn();
  open->queue.Purge();
  return MapLibusbError(SendPurgeRequest(*open->connection));
}

UsbResult LibusbPort::CheckRxQueue(UsbHandle handle, std::uint32_t& queued, std::uint32_t& status) {
  queued = 0;
  status = 0;
  if (cancelled_.load(std::memory_order_acquire)) return UsbResult::kFailed;
  const std::shared_ptr<OpenDevice> open = Find(handle);
  if (open == nullptr) return UsbResult::kFailed;
  // Only an empty queue goes to the device, and only briefly: the caller
  // polls, and the bytes already here are what it asked about.
  if (open->queue.Status() == 0) {
    const UsbResult result = FillQueue(*open, kRxPollMs);
    if (result != UsbResult::kOk) return result;
  }
  queued = static_cast<std::uint32_t>(open->queue.Size());
  status = open->queue.Status();
  return UsbResult::kOk;
}

bool LibusbPort::RxQueueIdle(UsbHandle handle) {
  if (purgeAlways_ || cancelled_.load(std::memory_order_acquire)) return false;
  const std::shared_ptr<OpenDevice> open = Find(handle);
  return open != nullptr && open->queue.Size() == 0 && open->queue.Status() == 0;
}

void LibusbPort::Close(UsbHandle handle) {
  std::shared_ptr<OpenDevice> open;
  {
    const std::lock_guard lock(catalogMutex_);
    const auto it = open_.find(handle);
    if (it == open_.end() || !it->second->usable) return;
    // Still listed while the close sequence runs: the interface is ours until released.
    it->second->usable = false;
    open = it->second;
  }
  RunCloseSequence(*open->connection, open->iface);
  const std::lock_guard lock(catalogMutex_);
  open_.erase(handle);
  // The connection closes with its last holder: here, or a serial read still under way.
}

void LibusbPort::CancelPendingIo() { cancelled_.store(true, std::memory_order_release); }

std::string LibusbPort::LastError() const { return View(id_).lastError; }

std::string LibusbPort::NothingFoundAdvice() const { return MissingUdevRuleAdvice(ids_); }

std::shared_ptr<LibusbPort::OpenDevice> LibusbPort::Find(UsbHandle handle) {
  const std::lock_guard lock(catalogMutex_);
  const auto it = open_.find(handle);
  return it == open_.end() || !it->second->usable ? nullptr : it->second;
}

bool LibusbPort::PlaceOf(std::uint32_t index, DevicePlace& place) const {
  const std::vector<BackendDevice>& listed = View(id_).listed;
  if (index >= listed.size()) return false;
  const BackendDevice& d = listed[index];
  place = {d.vendorId, d.productId, d.bus, d.address};
  return true;
}

bool LibusbPort::Resolve(std::uint32_t index, BackendDevice& device) const {
  const std::vector<BackendDevice>& listed = View(id_).listed;
  if (index >= listed.size()) return false;
  const auto it = std::find_if(current_.begin(), current_.end(),
                               [&](const BackendDevice& d) { return SameDevice(d, listed[index]); });
  if (it == current_.end()) return false;
  device = *it;
  return true;
}

std::shared_ptr<LibusbPort::OpenDevice> LibusbPort::FindOpen(const BackendDevice& device) const {
  for (const auto& [handle, open] : open_) {
    if (SameDevice(open->device, device)) return open;
  }
  return nullptr;
}

std::size_t LibusbPort::InTransferRoom(const OpenDevice& open) {
  // Whole packets only: a device packet larger than the room asked for is
  // an overflow, and its bytes are gone.
  const std::size_t want = std::min(open.queue.Free(), kInTransferMax);
  return want - want % open.iface.inPacketSize;
}

UsbResult LibusbPort::FillQueue(OpenDevice& open, std::uint32_t timeoutMs) {
  const std::size_t want = InTransferRoom(open);
  if (want == 0) return UsbResult::kOk;
  std::array<std::uint8_t, kInTransferMax> buffer{};
  std::size_t got = 0;
  const int rc = open.connection->BulkIn(open.iface.inEndpoint, buffer.data(), want, got, timeoutMs);
  open.queue.Push(buffer.data(), std::min(got, want));
  if (rc == LIBUSB_ERROR_TIMEOUT) return UsbResult::kOk;
  if (rc == LIBUSB_ERROR_OVERFLOW) {
    open.queue.MarkOverrun();
    return UsbResult::kOk;
  }
  return MapLibusbError(rc);
}

UsbResult LibusbPort::Explain(int code, const BackendDevice& device) {
  const UsbResult result = MapLibusbError(code);
  if (result == UsbResult::kAccessDenied) {
    SetLastError(FormatText<3>(device.vendorId, device.productId, device.bus, device.address) + " " +
                 UsbAccessAdvice(UsbId{device.vendorId, device.productId}));
  } else if (code == LIBUSB_ERROR_BUSY) {
    SetLastError(FormatText<4>(device.vendorId, device.productId));
  }
  return result;
}

void LibusbPort::SetLastError(std::string text) { View(id_).lastError = std::move(text); }

std::unique_ptr<UsbPort> MakeLibusbPort(std::vector<UsbId> ids, std::string_view prefix, bool purgeAlways) {
  // Real hardware waits in real time, whatever clock the rest of the program runs on.
  static SteadyClock clock;
  auto port = std::make_unique<LibusbPort>(MakeLibusbBackend(), std::move(ids), clock);
  port->SetModelPrefix(std::string(prefix));
  port->SetPurgeAlways(purgeAlways);
  return port;
}

}  // namespace korvane
