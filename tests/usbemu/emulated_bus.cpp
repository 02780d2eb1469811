#include "emulated_bus.h"

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <utility>

#include "link/usb_port.h"

namespace korvane::usbemu {

namespace {

constexpr std::uint8_t kOutEndpoint = 0x01;
constexpr std::uint8_t kInEndpoint = 0x81;
constexpr std::uint8_t kPacketSize = 64;
constexpr std::uint8_t kSerialIndex = 3;

// bmRequestType and bRequest of the requests the host sends to endpoint 0.
constexpr std::uint8_t kStandardIn = 0x80;
constexpr std::uint8_t kVendorOut = 0x40;
constexpr std::uint8_t kGetDescriptor = 0x06;
constexpr std::uint8_t kVendorControl = 0x02;
constexpr std::uint16_t kVendorPurge = 0x0001;
constexpr std::size_t kSetupSize = 8;

constexpr std::uint8_t kDescriptorDevice = 1;
constexpr std::uint8_t kDescriptorConfig = 2;
constexpr std::uint8_t kDescriptorString = 3;

std::vector<std::uint8_t> DeviceDescriptor(std::uint16_t vendorId, std::uint16_t productId) {
  return {18,
          kDescriptorDevice,
          0x10,
          0x01,
          0,
          0,
          0,
          kPacketSize,
          static_cast<std::uint8_t>(vendorId),
          static_cast<std::uint8_t>(vendorId >> 8),
          static_cast<std::uint8_t>(productId),
          static_cast<std::uint8_t>(productId >> 8),
          0x00,
          0x01,
          1,
          2,
          kSerialIndex,
          1};
}

// One configuration: one vendor-class interface with a bulk OUT and a bulk IN endpoint.
std::vector<std::uint8_t> ConfigDescriptor() {
  return {9,
          kDescriptorConfig,
          32,
          0,
          1,
          1,
          0,
          0x80,
          50,  // configuration, 100 mA
          9,
          4,
          0,
          0,
          2,
          0xFF,
          0,
          0,
          2,  // interface 0, vendor class
          7,
          5,
          kOutEndpoint,
          0x02,
          kPacketSize,
          0,
          0,  // bulk OUT
          7,
          5,
          kInEndpoint,
          0x02,
          kPacketSize,
          0,
          0};  // bulk IN
}

std::vector<std::uint8_t> StringDescriptor(std::string_view text) {
  std::vector<std::uint8_t> d{static_cast<std::uint8_t>(2 + 2 * text.size()), kDescriptorString};
  for (const char c : text) {
    d.push_back(static_cast<std::uint8_t>(c));
    d.push_back(0);
  }
  return d;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  char digits[3] = {};  // NOLINT(*-avoid-c-arrays)
  for (const std::uint8_t b : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", b);
    out += digits;
  }
  return out;
}

// Full-speed bulk: at most this many packets of a transfer go in one frame.
constexpr std::size_t kPacketsPerFrame = 19;

std::uint64_t FramesOf(std::size_t bytes) {
  const std::size_t packets = std::max<std::size_t>(1, (bytes + kPacketSize - 1) / kPacketSize);
  return (packets + kPacketsPerFrame - 1) / kPacketsPerFrame;
}

void Tally(std::atomic<std::uint64_t>& counter, std::uint64_t n = 1) {
  counter.fetch_add(n, std::memory_order_relaxed);
}

// Read once: every ioctl asks, and the bed's cost is part of what the
// benchmarks measure.
bool Tracing() {
  static const bool tracing = std::getenv("KORVANE_USBEMU_TRACE") != nullptr;
  return tracing;
}

}  // namespace

struct EmulatedBus::Testbed {
  UMockdevTestbed* bed = nullptr;
};

// One device: its usbdevfs node answered by one programmer of a simulated
// port. Every ioctl arrives on umockdev's worker thread; the bed's own thread
// only adds and removes.
class EmulatedDevice {
 public:
  EmulatedDevice(EmulatedBus& bus, std::size_t index, sim::SimPort& port, std::size_t programmer,
                 DeviceSetup setup)
      : bus_(bus), index_(index), port_(&port), programmer_(programmer), setup_(std::move(setup)) {
    if (!setup_.serial.empty()) Programmer().Identity().serial = setup_.serial;
  }
  // The firmware is opened once and stays open for the device's life: the
  // device's own state survives the host's reopens. The port counts only
  // plugged programmers, so a device of a port with several opens before any
  // of them can vanish; one on a port the caller fills later opens at the
  // first request.
  void OpenFirmware() {
    if (handle_ != kNoUsbHandle || gone_) return;
    std::uint32_t plugged = 0;
    for (std::size_t i = 0; i < programmer_; ++i) plugged += port_->Programmer(i).Plugged() ? 1 : 0;
    if (port_->Open(plugged, handle_) != UsbResult::kOk) handle_ = kNoUsbHandle;
  }
  ~EmulatedDevice() {
    std::lock_guard lock(mutex_);
    for (auto& [client, queues] : clients_) {
      queues.ReleaseAll();
      g_object_unref(client);
    }
    if (handler_ != nullptr) g_object_unref(handler_);
  }
  EmulatedDevice(const EmulatedDevice&) = delete;
  EmulatedDevice& operator=(const EmulatedDevice&) = delete;

  sim::SimPort& Port() { return *port_; }
  sim::SimProgrammer& Programmer() { return port_->Programmer(programmer_); }
  std::uint8_t Address() const { return static_cast<std::uint8_t>(2 + index_); }
  std::string Node() const {
    char name[32] = {};  // NOLINT(*-avoid-c-arrays)
    std::snprintf(name, sizeof name, "/dev/bus/usb/001/%03u", static_cast<unsigned>(Address()));
    return name;
  }
  std::string SysPath() const {
    return "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(index_ + 1);
  }

  // The device's record as umockdev reads it; the node is declared so that
  // umockdev creates it and routes its ioctls to the attached handler.
  std::string Record() const {
    const unsigned address = Address();
    char num[8] = {};  // NOLINT(*-avoid-c-arrays)
    std::snprintf(num, sizeof num, "%03u", address);
    std::vector<std::uint8_t> descriptors = DeviceDescriptor(setup_.vendorId, setup_.productId);
    const std::vector<std::uint8_t> config = ConfigDescriptor();
    descriptors.insert(descriptors.end(), config.begin(), config.end());
    std::string r = "P: " + SysPath().substr(4) + "\n";
    r += std::string("N: bus/usb/001/") + num + "\n";
    r += "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n";
    r += std::string("E: DEVNAME=/dev/bus/usb/001/") + num + "\n";
    r += std::string("E: BUSNUM=001\nE: DEVNUM=") + num + "\n";
    // Attribute values end in a newline as the kernel's do (written escaped).
    r += "A: busnum=1\\n\nA: devnum=" + std::to_string(address) + "\\n\n";
    r += "A: speed=12\\n\nA: bConfigurationValue=1\\n\n";
    r += "H: descriptors=" + Hex(descriptors) + "\n";
    return r;
  }

  bool Attach(UMockdevTestbed* bed) {
    handler_ = umockdev_ioctl_base_new();
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&EmulatedDevice::OnIoctl), this);
    GError* error = nullptr;
    const bool ok = umockdev_testbed_attach_ioctl(bed, Node().c_str(), handler_, &error) != FALSE;
    if (error != nullptr) {
      std::fprintf(stderr, "usbemu: attach_ioctl %s: %s\n", Node().c_str(), error->message);
      g_error_free(error);
    }
    return ok;
  }

 private:
  struct Urb {
    UMockdevIoctlData* urb = nullptr;
    UMockdevIoctlData* buffer = nullptr;
    usbdevfs_urb* Raw() const { return reinterpret_cast<usbdevfs_urb*>(urb->data); }
  };

  static void Release(Urb& u) {
    if (u.buffer != nullptr) g_object_unref(u.buffer);
    if (u.urb != nullptr) g_object_unref(u.urb);
    u = {};
  }

  // The transfers of one open file of the node, as usbfs keeps them: a URB
  // lives in its submitter's memory, so only its submitter may reap it. A
  // program with the device open twice (a serial read beside a link) must
  // never be handed the other file's URB.
  struct Queues {
    std::deque<Urb> waiting;  // IN transfers the firmware has not answered yet
    std::deque<Urb> done;
    void ReleaseAll() {
      for (Urb& u : waiting) Release(u);
      for (Urb& u : done) Release(u);
      waiting.clear();
      done.clear();
    }
  };

  static gboolean OnIoctl(UMockdevIoctlBase* /*base*/, UMockdevIoctlClient* client, gpointer self) {
    return static_cast<EmulatedDevice*>(self)->Handle(client) ? TRUE : FALSE;
  }

  static void Complete(UMockdevIoctlClient* client, long result, int error) {
    umockdev_ioctl_client_complete(client, result, error);
  }

  static UMockdevIoctlData* Resolve(UMockdevIoctlData* data, std::size_t offset, std::size_t length) {
    GError* error = nullptr;
    UMockdevIoctlData* child = umockdev_ioctl_data_resolve(data, offset, length, &error);
    if (error != nullptr) {
      std::fprintf(stderr, "usbemu: resolve: %s\n", error->message);
      g_error_free(error);
    }
    return child;
  }

  bool Handle(UMockdevIoctlClient* client) {
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    bus_.ioctls_.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    if (Tracing() && request != USBDEVFS_REAPURBNDELAY) std::fprintf(stderr, "usbemu: ioctl %lx\n", request);
    OpenFirmware();
    if (gone_) {
      Complete(client, -1, ENODEV);
      return true;
    }
    switch (request) {
      case USBDEVFS_GET_CAPABILITIES: {
        UMockdevIoctlData* caps = Resolve(arg, 0, sizeof(std::uint32_t));
        if (caps == nullptr) return false;
        const std::uint32_t value = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM;
        std::memcpy(caps->data, &value, sizeof value);
        Complete(client, 0, 0);
        g_object_unref(caps);
        return true;
      }
      case USBDEVFS_GETDRIVER:
        // No kernel driver is bound to the emulated interface.
        Complete(client, -1, ENODATA);
        return true;
      case USBDEVFS_GET_SPEED:
        Complete(client, 2, 0);  // full speed
        return true;
      case USBDEVFS_SETCONFIGURATION:
      case USBDEVFS_SETINTERFACE:
      case USBDEVFS_CLAIMINTERFACE:
      case USBDEVFS_RELEASEINTERFACE:
      case USBDEVFS_DISCONNECT_CLAIM:
      case USBDEVFS_CLEAR_HALT:
      case USBDEVFS_RESETEP:
      case USBDEVFS_IOCTL:
        Complete(client, 0, 0);
        return true;
      case USBDEVFS_SUBMITURB:
        Submit(client, QueuesOf(client), arg);
        return true;
      case USBDEVFS_REAPURBNDELAY:
      case USBDEVFS_REAPURB:
        Reap(client, QueuesOf(client), arg);
        return true;
      case USBDEVFS_DISCARDURB:
        Discard(client, QueuesOf(client), arg);
        return true;
      default:
        if (Tracing()) std::fprintf(stderr, "usbemu: unhandled ioctl %lx\n", request);
        Complete(client, -1, ENOTTY);
        return true;
    }
  }

  // The queues of the file the request came through. A client is held until
  // it has disconnected, so that a new one never takes over its address and
  // its URBs; umockdev tells of no disconnect, so the next new file looks.
  Queues& QueuesOf(UMockdevIoctlClient* client) {
    const auto found = clients_.find(client);
    if (found != clients_.end()) return found->second;
    for (auto it = clients_.begin(); it != clients_.end();) {
      if (umockdev_ioctl_client_get_connected(it->first) != FALSE) {
        ++it;
        continue;
      }
      if (Tracing()) std::fprintf(stderr, "usbemu: %s: a file closed\n", Node().c_str());
      it->second.ReleaseAll();
      g_object_unref(it->first);
      it = clients_.erase(it);
    }
    g_object_ref(client);
    return clients_[client];
  }

  void Submit(UMockdevIoctlClient* client, Queues& mine, UMockdevIoctlData* arg) {
    Urb u;
    u.urb = Resolve(arg, 0, sizeof(usbdevfs_urb));
    if (u.urb == nullptr) {
      Complete(client, -1, EFAULT);
      return;
    }
    usbdevfs_urb* raw = u.Raw();
    if (raw->buffer_length > 0) {
      u.buffer = Resolve(u.urb, offsetof(usbdevfs_urb, buffer), static_cast<std::size_t>(raw->buffer_length));
      if (u.buffer == nullptr) {
        Release(u);
        Complete(client, -1, EFAULT);
        return;
      }
    }
    raw->status = 0;
    raw->actual_length = 0;
    auto* data = static_cast<std::uint8_t*>(raw->buffer);
    const auto length = static_cast<std::size_t>(std::max(raw->buffer_length, 0));
    if (raw->type == USBDEVFS_URB_TYPE_CONTROL) {
      Tally(bus_.controlTransfers_);
      Tally(bus_.frames_);
      Control(*raw, data, length);
      mine.done.push_back(u);
    } else if (raw->type == USBDEVFS_URB_TYPE_BULK && raw->endpoint == kOutEndpoint) {
      std::uint32_t written = 0;
      const UsbResult r = port_->Write(handle_, data, static_cast<std::uint32_t>(length), written);
      if (r == UsbResult::kNoDevice) {
        Release(u);
        Vanish();
        Complete(client, -1, ENODEV);
        return;
      }
      raw->actual_length = static_cast<int>(written);
      Tally(bus_.outTransfers_);
      Tally(bus_.frames_, FramesOf(written));
      mine.done.push_back(u);
      Serve();
    } else if (raw->type == USBDEVFS_URB_TYPE_BULK && raw->endpoint == kInEndpoint) {
      // Stays queued until the firmware has something to say: a host that
      // gives up discards it, and expects it back as cancelled. Asking is
      // the host's wait for an answer; the bytes that come later while it
      // is in flight are only handed over.
      Tally(bus_.inTransfers_);
      std::uint32_t queued = 0;
      std::uint32_t status = 0;
      if (port_->CheckRxQueue(handle_, queued, status) == UsbResult::kNoDevice) Vanish();
      mine.waiting.push_back(u);
      Serve();
    } else {
      Release(u);
      Complete(client, -1, EINVAL);
      return;
    }
    if (gone_) {
      Complete(client, -1, ENODEV);
      return;
    }
    Complete(client, 0, 0);
  }

  // Answers endpoint 0: descriptors, and the vendor requests the firmware cares about.
  void Control(usbdevfs_urb& raw, std::uint8_t* data, std::size_t length) {
    if (length < kSetupSize) {
      raw.status = -EPIPE;
      return;
    }
    const std::uint8_t type = data[0];
    const std::uint8_t request = data[1];
    const auto value = static_cast<std::uint16_t>(data[2] | (data[3] << 8));
    const auto wanted = static_cast<std::size_t>(data[6] | (data[7] << 8));
    if (type == kStandardIn && request == kGetDescriptor) {
      std::vector<std::uint8_t> d;
      const auto kind = static_cast<std::uint8_t>(value >> 8);
      const auto which = static_cast<std::uint8_t>(value);
      if (kind == kDescriptorDevice) d = DeviceDescriptor(setup_.vendorId, setup_.productId);
      if (kind == kDescriptorConfig) d = ConfigDescriptor();
      if (kind == kDescriptorString) {
        if (which == 0) d = {4, kDescriptorString, 0x09, 0x04};  // US English only
        if (which == 1) d = StringDescriptor("Silicon Labs");
        if (which == 2) d = StringDescriptor("USB programmer");
        if (which == kSerialIndex) d = StringDescriptor(Programmer().Identity().serial);
      }
      if (d.empty()) {
        raw.status = -EPIPE;
        return;
      }
      const std::size_t n = std::min({d.size(), wanted, length - kSetupSize});
      std::copy_n(d.begin(), n, data + kSetupSize);
      raw.actual_length = static_cast<int>(n);  // the data stage only, as usbfs counts
      return;
    }
    if (type == kVendorOut) {
      if (request == kVendorControl && value == kVendorPurge) {
        Tally(bus_.purges_);
        port_->Purge(handle_);
      }
      return;
    }
    raw.status = -EPIPE;
  }

  // Hands the firmware's reply bytes to the IN transfers waiting for them;
  // a closed file's leftovers get none.
  void Serve() {
    for (auto& [client, queues] : clients_) {
      if (umockdev_ioctl_client_get_connected(client) == FALSE) continue;
      if (!Serve(queues)) return;
    }
  }

  // False once the firmware has nothing more to say (or is gone).
  bool Serve(Queues& queues) {
    std::deque<Urb>& waiting = queues.waiting;
    while (!waiting.empty()) {
      std::uint32_t queued = 0;
      std::uint32_t status = 0;
      if (port_->PeekRxQueue(handle_, queued, status) == UsbResult::kNoDevice) {
        Vanish();
        return false;
      }
      Urb& u = waiting.front();
      usbdevfs_urb* raw = u.Raw();
      if (status == kRxQueueOverrun) {
        raw->status = -EOVERFLOW;
      } else if (queued > 0) {
        const auto n = std::min<std::uint32_t>(queued, static_cast<std::uint32_t>(raw->buffer_length));
        std::uint32_t got = 0;
        port_->Read(handle_, static_cast<std::uint8_t*>(raw->buffer), n, got);
        raw->actual_length = static_cast<int>(got);
        Tally(bus_.inAnswered_);
        Tally(bus_.frames_, FramesOf(got));
      } else {
        return false;
      }
      queues.done.push_back(u);
      waiting.pop_front();
    }
    return true;
  }

  void Reap(UMockdevIoctlClient* client, Queues& mine, UMockdevIoctlData* arg) {
    Serve();
    if (gone_) {
      Complete(client, -1, ENODEV);
      return;
    }
    if (mine.done.empty()) {
      Complete(client, -1, EAGAIN);
      return;
    }
    UMockdevIoctlData* slot = Resolve(arg, 0, sizeof(void*));
    if (slot == nullptr) {
      Complete(client, -1, EFAULT);
      return;
    }
    Urb u = mine.done.front();
    mine.done.pop_front();
    umockdev_ioctl_data_set_ptr(slot, 0, u.urb);
    Complete(client, 0, 0);
    g_object_unref(slot);
    Release(u);
  }

  void Discard(UMockdevIoctlClient* client, Queues& mine, UMockdevIoctlData* arg) {
    unsigned long target = 0;
    std::memcpy(&target, arg->data, sizeof target);
    const auto it = std::find_if(mine.waiting.begin(), mine.waiting.end(),
                                 [&](const Urb& u) { return u.urb->client_addr == target; });
    if (it == mine.waiting.end()) {
      Complete(client, -1, EINVAL);
      return;
    }
    it->Raw()->status = -ENOENT;
    it->Raw()->actual_length = 0;
    mine.done.push_back(*it);
    mine.waiting.erase(it);
    Complete(client, 0, 0);
  }

  void Vanish() {
    if (gone_) return;
    gone_ = true;
    bus_.RequestUnplug(index_);
  }

  EmulatedBus& bus_;
  std::size_t index_;
  sim::SimPort* port_;
  std::size_t programmer_;
  DeviceSetup setup_;
  UsbHandle handle_ = kNoUsbHandle;
  UMockdevIoctlBase* handler_ = nullptr;
  std::mutex mutex_;
  std::map<UMockdevIoctlClient*, Queues> clients_;  // one per open file of the node
  bool gone_ = false;
  bool removed_ = false;
  friend class EmulatedBus;
};

TransferCounts EmulatedBus::Counts() const {
  const auto get = [](const std::atomic<std::uint64_t>& counter) {
    return counter.load(std::memory_order_relaxed);
  };
  return {get(ioctls_),           get(outTransfers_), get(inTransfers_), get(inAnswered_),
          get(controlTransfers_), get(purges_),       get(frames_)};
}

EmulatedBus::EmulatedBus(const ChipDatabase& database)
    : database_(database), testbed_(std::make_unique<Testbed>()) {
  testbed_->bed = umockdev_testbed_new();
  unplugThread_ = std::thread([this] { UnplugWorker(); });
}

EmulatedBus::~EmulatedBus() {
  {
    std::lock_guard lock(unplugMutex_);
    stopping_ = true;
  }
  unplugWake_.notify_all();
  unplugThread_.join();
  g_object_unref(testbed_->bed);
  devices_.clear();
}

bool EmulatedBus::InMockEnvironment() { return umockdev_in_mock_environment() != FALSE; }

sim::SimPort* EmulatedBus::Add(const DeviceSetup& setup, std::string& error) {
  sim::SimOptionsError simError;
  std::unique_ptr<sim::SimPort> port = sim::MakeSimPort(setup.simOptions, database_, clock_, simError);
  if (port == nullptr) {
    error = simError.message;
    return nullptr;
  }
  sim::SimPort& made = *port;
  ports_.push_back(std::move(port));
  // The cases count the exchanges a run made.
  for (std::size_t k = 0; k < made.ProgrammerCount(); ++k) made.Programmer(k).KeepTrace(true);
  for (std::size_t k = 0; k < made.ProgrammerCount(); ++k) {
    // The serial string asked for is the first device's, as the simulator's serial= is.
    DeviceSetup one = setup;
    if (k > 0) one.serial.clear();
    if (!Attach(made, k, one, error)) return nullptr;
  }
  for (std::size_t k = devices_.size() - made.ProgrammerCount(); k < devices_.size(); ++k) {
    const std::lock_guard lock(devices_[k]->mutex_);
    devices_[k]->OpenFirmware();
  }
  return &made;
}

sim::SimPort* EmulatedBus::AddExternal(sim::SimPort& port, std::string& error) {
  return Attach(port, 0, {}, error) ? &port : nullptr;
}

bool EmulatedBus::Attach(sim::SimPort& port, std::size_t programmer, const DeviceSetup& setup,
                         std::string& error) {
  auto device = std::make_unique<EmulatedDevice>(*this, devices_.size(), port, programmer, setup);
  // The handler must be in place before the node exists, or the first
  // program to look may open a plain file.
  if (!device->Attach(testbed_->bed)) {
    error = "attach_ioctl failed";
    return false;
  }
  GError* gerror = nullptr;
  if (umockdev_testbed_add_from_string(testbed_->bed, device->Record().c_str(), &gerror) == FALSE) {
    error = gerror != nullptr ? gerror->message : "add_from_string failed";
    if (gerror != nullptr) g_error_free(gerror);
    return false;
  }
  devices_.push_back(std::move(device));
  return true;
}

std::string EmulatedBus::Node(std::size_t i) const { return devices_.at(i)->Node(); }

std::string EmulatedBus::NodeFile(std::size_t i) const {
  gchar* root = umockdev_testbed_get_root_dir(testbed_->bed);
  std::string file = std::string(root) + Node(i);
  g_free(root);
  return file;
}

void EmulatedBus::ShareWithAnyone() {
  namespace fs = std::filesystem;
  gchar* root = umockdev_testbed_get_root_dir(testbed_->bed);
  const fs::path top(root);
  g_free(root);
  const auto open = [&top](const fs::path& p) {
    std::error_code ec;
    // The device nodes keep their modes: they are what the user is denied.
    // Everything else, the uevent socket included, is anyone's.
    if (p.parent_path() == top / "dev/bus/usb/001") return;
    fs::permissions(p, fs::perms::all, fs::perm_options::add, ec);
  };
  open(top);
  std::error_code ec;
  for (fs::recursive_directory_iterator it(top, ec), end; it != end; it.increment(ec)) open(it->path());
}

void EmulatedBus::Unplug(std::size_t i) {
  EmulatedDevice& device = *devices_.at(i);
  {
    std::lock_guard lock(device.mutex_);
    device.gone_ = true;
    if (device.removed_) return;
    device.removed_ = true;
  }
  const std::string sysPath = device.SysPath();
  umockdev_testbed_uevent(testbed_->bed, sysPath.c_str(), "remove");
  umockdev_testbed_remove_device(testbed_->bed, sysPath.c_str());
}

void EmulatedBus::RequestUnplug(std::size_t i) {
  {
    std::lock_guard lock(unplugMutex_);
    unplugQueue_.push_back(i);
    ++unplugsBusy_;
  }
  unplugWake_.notify_all();
}

void EmulatedBus::SettleUnplugs() {
  std::unique_lock lock(unplugMutex_);
  unplugWake_.wait(lock, [this] { return unplugsBusy_ == 0; });
}

// The firmware notices its own disappearance on umockdev's worker thread,
// which must not wait for the removal it would have to serve; a thread of
// its own carries it out.
void EmulatedBus::UnplugWorker() {
  std::unique_lock lock(unplugMutex_);
  for (;;) {
    unplugWake_.wait(lock, [this] { return stopping_ || !unplugQueue_.empty(); });
    if (unplugQueue_.empty()) return;
    const std::size_t i = unplugQueue_.front();
    unplugQueue_.erase(unplugQueue_.begin());
    lock.unlock();
    Unplug(i);
    lock.lock();
    --unplugsBusy_;
    unplugWake_.notify_all();
  }
}

}  // namespace korvane::usbemu
