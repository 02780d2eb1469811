/*
 * Presents the simulated programmers as USB devices: callers enumerate those plugged in, open one
 * for a handle, then read, write, purge and close through that handle. A handle maps to a
 * programmer's position and its generation, and each transfer looks it up again, so it fails once
 * the device is gone. One mutex guards the shared state, and it is released while simulated time
 * is slept. The port also remembers which programmer was opened last, because that one's chip is
 * written out when a save file is set.
 */
#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <utility>

#include "image/image.h"
#include "sim/firmware.h"

namespace korvane::sim {

struct SimPort::Impl {
  explicit Impl(Clock& c) : clock(c) {}

  // Stores a position and a generation instead of a pointer, so a handle can be told apart from a
  // later generation of the same programmer.
  struct OpenDevice {
    std::size_t programmer = 0;
    std::uint64_t generation = 0;
  };

  // The programmer behind a handle, or null when it is gone.
  Firmware* Lookup(UsbHandle handle) {
    const auto it = handles.find(handle);
    if (it == handles.end()) return nullptr;
    Firmware& device = *programmers[it->second.programmer];
    if (!device.Plugged() || device.Generation() != it->second.generation) return nullptr;
    return &device;
  }

  // The index-th programmer that is plugged in, in the order they were added.
  Firmware* Plugged(std::uint32_t index, std::size_t* position = nullptr) {
    // Unplugged entries are skipped without being counted: with the first of three programmers
    // unplugged, index 0 gives the second one and sets position to 1.
    std::uint32_t seen = 0;
    for (std::size_t i = 0; i < programmers.size(); ++i) {
      if (!programmers[i]->Plugged()) continue;
      if (seen++ == index) {
        if (position != nullptr) *position = i;
        return programmers[i].get();
      }
    }
    return nullptr;
  }

  // A handle left over from an earlier generation does not count, so it cannot keep the programmer
  // busy.
  bool IsOpen(std::size_t programmer) const {
    return std::any_of(handles.begin(), handles.end(), [&](const auto& h) {
      return h.second.programmer == programmer &&
             programmers[programmer]->Generation() == h.second.generation;
    });
  }

  Clock& clock;
  // Also handed to every Firmware. It is declared before programmers and so destroyed after them.
  std::mutex mutex;
  // Entries are only appended, so the positions kept in handles and lastOpened stay valid. The
  // unique_ptr keeps the references AddProgrammer returns valid when the vector grows.
  std::vector<std::unique_ptr<Firmware>> programmers;
  std::map<UsbHandle, OpenDevice> handles;
  // Counts up and is not wound back by Close, so a closed handle's number does not come to mean
  // the next device opened.
  UsbHandle nextHandle = 1;
  TimingModel timing;
  std::uint32_t readTimeoutMs = 1000;
  StopFlag cancel{false};
  // Stays 0 until the first Open, so a save without any Open takes the first programmer's chip.
  std::size_t lastOpened = 0;
  std::filesystem::path saveOnClose;
};

SimPort::SimPort(Clock& clock) : impl_(std::make_unique<Impl>(clock)) {}

SimPort::~SimPort() {
  // The size check covers a port that never got a programmer, for example one dropped halfway
  // through its setup.
  if (!impl_->saveOnClose.empty() && impl_->lastOpened < impl_->programmers.size()) {
    // Best effort: a destructor has no one to report to.
    (void)SaveChip(impl_->lastOpened, impl_->saveOnClose);
  }
}

SimProgrammer& SimPort::AddProgrammer(SimIdentity identity) {
  const std::lock_guard lock(impl_->mutex);
  impl_->programmers.push_back(std::make_unique<Firmware>(std::move(identity), impl_->clock, impl_->mutex));
  return *impl_->programmers.back();
}

// The index counts unplugged programmers too, unlike the index Open takes; one past the end throws
// std::out_of_range.
SimProgrammer& SimPort::Programmer(std::size_t index) { return *impl_->programmers.at(index); }

std::size_t SimPort::ProgrammerCount() const { return impl_->programmers.size(); }

void SimPort::SetTiming(const TimingModel& timing) {
  const std::lock_guard lock(impl_->mutex);
  impl_->timing = timing;
}

TimingModel SimPort::Timing() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->timing;
}

FileError SimPort::SaveChip(std::size_t programmer, const std::filesystem::path& file) const {
  if (programmer >= impl_->programmers.size()) return FileError::kCannotOpen;
  std::vector<std::uint8_t> image;
  {
    // The lock covers only the copy of the chip's contents; the file is written after it is
    // released, so slow disk work does not hold up the port.
    const std::lock_guard lock(impl_->mutex);
    SimChip* chip = impl_->programmers[programmer]->Chip();
    if (chip == nullptr) return FileError::kCannotOpen;
    image = chip->SaveImage();
  }
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension != ".hex") return WriteBinFile(file, image.data(), image.size());
  HexWriterPtr writer;
  // Anything past 64 KiB needs the extended address records.
  FileError result = OpenHexWriter(file, image.size() > 0x10000, writer);
  if (result != FileError::kOk) return result;
  result = WriteHexRecords(*writer, 0, image.data(), image.size());
  // The writer is closed even after a failed write, and the write's error, being the earlier one,
  // is the one reported.
  const FileError closed = CloseHexWriter(std::move(writer));
  return result != FileError::kOk ? result : closed;
}

void SimPort::SaveChipOnClose(const std::filesystem::path& file) {
  const std::lock_guard lock(impl_->mutex);
  impl_->saveOnClose = file;
}

FileError SimPort::SaveChipOnCloseNow(std::filesystem::path* named) {
  std::filesystem::path file;
  std::size_t programmer = 0;
  {
    const std::lock_guard lock(impl_->mutex);
    // Taking the name out leaves it empty, so the destructor does not write the file a second
    // time. The block must end before SaveChip, which locks the same non-recursive mutex.
    file = std::exchange(impl_->saveOnClose, {});
    programmer = impl_->lastOpened;
  }
  if (named != nullptr) *named = file;
  return file.empty() ? FileError::kOk : SaveChip(programmer, file);
}

UsbResult SimPort::CountDevices(std::uint32_t& count) {
  const std::lock_guard lock(impl_->mutex);
  count = static_cast<std::uint32_t>(std::count_if(impl_->programmers.begin(), impl_->programmers.end(),
                                                   [](const auto& p) { return p->Plugged(); }));
  return UsbResult::kOk;
}

UsbResult SimPort::GetSerialString(std::uint32_t index, SerialBuffer& serial) {
  const std::lock_guard lock(impl_->mutex);
  Firmware* device = impl_->Plugged(index);
  if (device == nullptr) return UsbResult::kNoDevice;
  const std::string& text = device->Identity().serial;
  // One byte is kept for the terminator, so a serial longer than the buffer is cut short and still
  // ends in a zero.
  const std::size_t n = std::min(text.size(), serial.size() - 1);
  std::copy_n(text.begin(), n, serial.begin());
  serial[n] = '\0';
  return UsbResult::kOk;
}

UsbResult SimPort::Open(std::uint32_t index, UsbHandle& handle) {
  const std::lock_guard lock(impl_->mutex);
  std::size_t position = 0;
  Firmware* device = impl_->Plugged(index, &position);
  if (device == nullptr) return UsbResult::kNoDevice;
  // Like the vendor library, a device opened once is busy until closed.
  if (impl_->IsOpen(position)) return UsbResult::kFailed;
  device->ResetLink();
  device->Opened();
  handle = impl_->nextHandle++;
  impl_->handles[handle] = Impl::OpenDevice{position, device->Generation()};
  impl_->lastOpened = position;
  // Nothing else clears a cancel: after CancelPendingIo, reads, writes and queue checks fail until
  // an Open succeeds.
  impl_->cancel.store(false, std::memory_order_release);
  return UsbResult::kOk;
}

void SimPort::SetTimeouts(std::uint32_t readMs, std::uint32_t /*writeMs*/) {
  const std::lock_guard lock(impl_->mutex);
  impl_->readTimeoutMs = readMs;
}

UsbResult SimPort::Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& done) {
  done = 0;
  std::unique_lock lock(impl_->mutex);
  if (impl_->cancel.load(std::memory_order_acquire)) return UsbResult::kFailed;
  Firmware* device = impl_->Lookup(handle);
  if (device == nullptr) return UsbResult::kNoDevice;
  device->HostWaits();
  // With fewer bytes queued than asked for, the whole timeout passes even if the rest arrives
  // meanwhile. What is there is then taken and the call still returns kOk, so callers must compare
  // done with count.
  if (device->Queued() < count) {
    // The library waits out its read timeout for bytes that are not there.
    lock.unlock();
    impl_->clock.SleepMs(impl_->readTimeoutMs, &impl_->cancel);
    lock.lock();
    if (impl_->cancel.load(std::memory_order_acquire)) return UsbResult::kFailed;
    // The device may have been unplugged or the handle closed while the lock was free, so the
    // earlier lookup no longer holds.
    device = impl_->Lookup(handle);
    if (device == nullptr) return UsbResult::kNoDevice;
  }
  done = static_cast<std::uint32_t>(device->TakeReply(buffer, count));
  return UsbResult::kOk;
}

UsbResult SimPort::Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t count,
                         std::uint32_t& done) {
  done = 0;
  std::unique_lock lock(impl_->mutex);
  if (impl_->cancel.load(std::memory_order_acquire)) return UsbResult::kFailed;
  Firmware* device = impl_->Lookup(handle);
  if (device == nullptr) return UsbResult::kNoDevice;
  bool vanished = false;
  done = static_cast<std::uint32_t>(device->Feed(buffer, count, vanished));
  // Collected while the lock is still held, since it changes the device's state.
  const std::uint32_t costMs = device->TakeCostMs(impl_->timing);
  // The device time is slept without the lock: the other programmers of the
  // port go on meanwhile, a test may look on, and a cancel cuts it short.
  lock.unlock();
  // A cancel during this sleep does not alter the result, as the bytes have already been fed and
  // counted in done.
  if (costMs != 0) impl_->clock.SleepMs(costMs, &impl_->cancel);
  return vanished ? UsbResult::kNoDevice : UsbResult::kOk;
}

UsbResult SimPort::Purge(UsbHandle handle) {
  const std::lock_guard lock(impl_->mutex);
  Firmware* device = impl_->Lookup(handle);
  if (device == nullptr) return UsbResult::kNoDevice;
  device->Purge();
  return UsbResult::kOk;
}

UsbResult SimPort::CheckRxQueue(UsbHandle handle, std::uint32_t& queued, std::uint32_t& status) {
  return LookAtRxQueue(handle, queued, status, true);
}

UsbResult SimPort::PeekRxQueue(UsbHandle handle, std::uint32_t& queued, std::uint32_t& status) {
  return LookAtRxQueue(handle, queued, status, false);
}

// Checking and peeking differ only in hostWaits: a peek does not tell the device that the host is
// waiting.
UsbResult SimPort::LookAtRxQueue(UsbHandle handle, std::uint32_t& queued, std::uint32_t& status,
                                 bool hostWaits) {
  queued = 0;
  status = 0;
  const std::lock_guard lock(impl_->mutex);
  if (impl_->cancel.load(std::memory_order_acquire)) return UsbResult::kFailed;
  Firmware* device = impl_->Lookup(handle);
  if (device == nullptr) return UsbResult::kNoDevice;
  if (hostWaits) device->HostWaits();
  queued = static_cast<std::uint32_t>(device->Queued());
  // An overrun takes precedence over waiting bytes, so queued can be above 0 without kRxQueueReady
  // being reported.
  status = device->Overrun() ? kRxQueueOverrun : queued > 0 ? kRxQueueReady : 0;
  return UsbResult::kOk;
}

void SimPort::Close(UsbHandle handle) {
  const std::lock_guard lock(impl_->mutex);
  // An unknown or already closed handle is ignored. lastOpened is left alone, so the chip can
  // still be saved after the close.
  impl_->handles.erase(handle);
}

// Takes no lock, so it need not wait for a call that holds the mutex; sleeping reads and writes
// watch the same flag.
void SimPort::CancelPendingIo() { impl_->cancel.store(true, std::memory_order_release); }

}  // namespace korvane::sim
