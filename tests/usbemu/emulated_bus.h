#pragma once
// Our programmer as a USB device the kernel would show: umockdev emulates
// the sysfs entry, the udev properties and the usbdevfs node, and this test
// bed answers the node's ioctls with the simulated firmware behind it. A
// program started with the bed's environment (LD_PRELOAD of umockdev's
// preload library, UMOCKDEV_DIR) finds the device through libusb as it would
// find the hardware.
//
// The bed process itself must run under the preload too: removing a device
// resolves it through libudev in the calling process.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "chipdb/chipdb.h"
#include "core/clock.h"
#include "sim/sim.h"

namespace korvane::usbemu {

// What the hosts asked of the devices so far, by kind: what a host's choices
// cost the emulation, and what they would cost on full-speed hardware, where
// every synchronous transfer waits for a frame of its own.
struct TransferCounts {
  std::uint64_t ioctls = 0;
  std::uint64_t outTransfers = 0;
  std::uint64_t inTransfers = 0;  // submitted, answered or not
  std::uint64_t inAnswered = 0;   // came back with data
  std::uint64_t controlTransfers = 0;
  std::uint64_t purges = 0;  // the vendor purge requests among the control transfers
  // Every completed transfer in whole 1 ms frames, at most 19 packets of 64
  // bytes a frame; IN transfers that found nothing wait for the device and
  // count nothing of their own.
  std::uint64_t frames = 0;
};

struct DeviceSetup {
  // As after "sim:" (chip, image, faults, version, buffer, timing, ...). With
  // count=N the simulator's N programmers become N devices, each with its
  // own serial string (KORVANE-00000001, ...), firmware and chip; faulty=
  // puts the faults on some of them only, as the simulator does.
  std::string simOptions;
  std::string serial;  // the first device's serial-number string; empty keeps the simulator's own
  std::uint16_t vendorId = 0x10C4;
  std::uint16_t productId = 0xEA61;
};

class EmulatedDevice;

class EmulatedBus {
 public:
  explicit EmulatedBus(const ChipDatabase& database);
  ~EmulatedBus();
  EmulatedBus(const EmulatedBus&) = delete;
  EmulatedBus& operator=(const EmulatedBus&) = delete;

  // True when this process runs under umockdev's preload library.
  static bool InMockEnvironment();

  // Adds a device on bus 1 at the next address (2, 3, ...) for every
  // programmer of the simulated port the options make; programmer k of the
  // returned port answers as the k-th of them. Returns nullptr and sets error
  // when the simulator options are bad.
  sim::SimPort* Add(const DeviceSetup& setup, std::string& error);
  // Puts a simulated port the caller keeps behind a new device; its first
  // programmer answers. The port must outlive the device's use.
  sim::SimPort* AddExternal(sim::SimPort& port, std::string& error);
  std::size_t DeviceCount() const { return devices_.size(); }
  // The device node of device i as the program sees it, and where the bed keeps it.
  std::string Node(std::size_t i) const;
  std::string NodeFile(std::size_t i) const;
  // Opens the bed's tree to every user, for a program run as another user.
  void ShareWithAnyone();
  // Pulls device i out: the remove uevent, then the sysfs entry and the node go.
  void Unplug(std::size_t i);
  // Waits until every unplug the firmware asked for has been carried out.
  void SettleUnplugs();
  // Every ioctl the devices have answered so far: what the host's choices
  // cost the emulation, as the benchmarks weigh it.
  std::uint64_t IoctlsServed() const { return ioctls_.load(std::memory_order_relaxed); }
  TransferCounts Counts() const;

 private:
  friend class EmulatedDevice;
  bool Attach(sim::SimPort& port, std::size_t programmer, const DeviceSetup& setup, std::string& error);
  void RequestUnplug(std::size_t i);
  void UnplugWorker();

  const ChipDatabase& database_;
  SteadyClock clock_;
  struct Testbed;
  std::unique_ptr<Testbed> testbed_;
  // Before the devices, which answer through them until they go.
  std::vector<std::unique_ptr<sim::SimPort>> ports_;
  std::vector<std::unique_ptr<EmulatedDevice>> devices_;
  std::atomic<std::uint64_t> ioctls_{0};
  std::atomic<std::uint64_t> outTransfers_{0};
  std::atomic<std::uint64_t> inTransfers_{0};
  std::atomic<std::uint64_t> inAnswered_{0};
  std::atomic<std::uint64_t> controlTransfers_{0};
  std::atomic<std::uint64_t> purges_{0};
  std::atomic<std::uint64_t> frames_{0};

  std::mutex unplugMutex_;
  std::condition_variable unplugWake_;
  std::vector<std::size_t> unplugQueue_;
  std::size_t unplugsBusy_ = 0;
  bool stopping_ = false;
  std::thread unplugThread_;
};

}  // namespace korvane::usbemu
