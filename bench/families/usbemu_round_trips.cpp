// What the emulation costs whatever the host does: an ioctl that the bed
// answers at once, and a whole control transfer through libusb (submit and
// the reaps libusb does after it), against a device with the timing model
// off. Times per exchange of the family runs are these costs times the
// ioctls each exchange takes, which the family table prints beside them.
#include "usbemu_round_trips.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libusb.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "chipdb/chipdb.h"

namespace korvane::bench {

namespace {

// Its own product id, so that no family run takes it for its programmer.
constexpr std::uint16_t kProbeProductId = 0xEA6F;

const ChipDatabase& ProbeDatabase() {
  static const ChipDatabase database = [] {
    ChipDatabase loaded;
    LoadChipDatabase(loaded);
    return loaded;
  }();
  return database;
}

// A device for the probes, pulled out again when the probe is done.
class ProbeDevice {
 public:
  ProbeDevice() {
    usbemu::DeviceSetup setup;
    setup.simOptions = "timing=off";
    setup.productId = kProbeProductId;
    std::string error;
    if (SharedBus().Add(setup, error) == nullptr) {
      std::fprintf(stderr, "emulated device: %s\n", error.c_str());
      return;
    }
    index_ = SharedBus().DeviceCount() - 1;
    ok_ = true;
  }
  ~ProbeDevice() {
    if (ok_) SharedBus().Unplug(index_);
  }
  ProbeDevice(const ProbeDevice&) = delete;
  ProbeDevice& operator=(const ProbeDevice&) = delete;
  bool Ok() const { return ok_; }
  std::string Node() const { return SharedBus().Node(index_); }

 private:
  std::size_t index_ = 0;
  bool ok_ = false;
};

void EmptyIoctl(benchmark::State& state) {
  const ProbeDevice device;
  const int fd = device.Ok() ? ::open(device.Node().c_str(), O_RDWR) : -1;
  if (fd < 0) {
    state.SkipWithError("the emulated node did not open");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(::ioctl(fd, USBDEVFS_GET_SPEED));
  ::close(fd);
}

void ControlTransfer(benchmark::State& state) {
  const ProbeDevice device;
  libusb_context* context = nullptr;
  if (!device.Ok() || libusb_init(&context) < 0) {
    state.SkipWithError("libusb did not start");
    return;
  }
  libusb_device_handle* handle = libusb_open_device_with_vid_pid(context, 0x10C4, kProbeProductId);
  if (handle == nullptr) {
    state.SkipWithError("the emulated device did not open");
    libusb_exit(context);
    return;
  }
  // The purge request: what the link sends at the start of every exchange.
  for (auto _ : state)
    benchmark::DoNotOptimize(libusb_control_transfer(handle, 0x40, 0x02, 0x0001, 0, nullptr, 0, 1000));
  libusb_close(handle);
  libusb_exit(context);
}

}  // namespace

double IoctlCostMs() {
  static const double cost = [] {
    constexpr int kIoctls = 2000;
    const ProbeDevice device;
    const int fd = device.Ok() ? ::open(device.Node().c_str(), O_RDWR) : -1;
    if (fd < 0) return 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kIoctls; ++i) (void)::ioctl(fd, USBDEVFS_GET_SPEED);
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    ::close(fd);
    return spent.count() / kIoctls;
  }();
  return cost;
}

usbemu::EmulatedBus& SharedBus() {
  static usbemu::EmulatedBus bus(ProbeDatabase());
  return bus;
}

}  // namespace korvane::bench

BENCHMARK(korvane::bench::EmptyIoctl)->Unit(benchmark::kMicrosecond);
BENCHMARK(korvane::bench::ControlTransfer)->Unit(benchmark::kMicrosecond);
