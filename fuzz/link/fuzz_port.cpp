#include "fuzz_port.h"

#include <algorithm>
#include <vector>

namespace korvane::fuzz {

namespace {

constexpr std::uint8_t kControlState = 0x80;
constexpr std::uint8_t kAckOffset = 0x20;
constexpr std::uint32_t kMostDevices = 255;

}  // namespace

bool FuzzPort::Present() {
  ++calls_;
  if (stop_ != nullptr && calls_ == stopAt_) stop_->store(true, std::memory_order_release);
  return calls_ <= kMaxCalls;
}

UsbResult FuzzPort::Outcome() {
  const auto b = in_.ConsumeIntegral<std::uint8_t>();
  if (b < 0xF0) return UsbResult::kOk;
  return static_cast<UsbResult>(1 + b % 4);
}

std::uint32_t FuzzPort::Done(std::uint32_t asked) {
  const auto b = in_.ConsumeIntegral<std::uint8_t>();
  if (b < 0xF0) return asked;
  if (b < 0xF8) return asked + (b & 7) - 4;
  return in_.ConsumeIntegral<std::uint32_t>();
}

UsbResult FuzzPort::CountDevices(std::uint32_t& count) {
  if (!Present()) return UsbResult::kNoDevice;
  const UsbResult r = Outcome();
  // The same devices stay attached for the whole session, and no more than
  // a bus can hold: the link walks every index below this count.
  if (!counted_) devices_ = in_.ConsumeIntegralInRange<std::uint32_t>(0, kMostDevices);
  counted_ = true;
  count = devices_;
  return r;
}

UsbResult FuzzPort::GetSerialString(std::uint32_t /*index*/, SerialBuffer& serial) {
  if (!Present()) return UsbResult::kNoDevice;
  const UsbResult r = Outcome();
  const auto kind = in_.ConsumeIntegral<std::uint8_t>();
  std::size_t at = 0;
  if (kind < 0xC0) {
    // Mostly one of ours, so the walk goes on to open it.
    constexpr std::string_view kOurs = "KORVANE-";
    std::copy(kOurs.begin(), kOurs.end(), serial.begin());
    at = kOurs.size();
  }
  const std::size_t length = in_.ConsumeIntegralInRange<std::size_t>(0, serial.size() - at);
  const std::vector<char> bytes = in_.ConsumeBytes<char>(length);
  std::copy(bytes.begin(), bytes.end(), serial.begin() + static_cast<std::ptrdiff_t>(at));
  return r;
}

UsbResult FuzzPort::Open(std::uint32_t /*index*/, UsbHandle& handle) {
  // The link must close what it opened before it opens again.
  Check(open_ == kNoUsbHandle);
  if (!Present()) return UsbResult::kNoDevice;
  const UsbResult r = Outcome();
  const auto value = in_.ConsumeIntegral<std::uint8_t>();
  if (r != UsbResult::kOk) return r;
  handle = value == 0xFF ? kNoUsbHandle : UsbHandle{value} + 1;
  open_ = handle;
  return r;
}

void FuzzPort::SetTimeouts(std::uint32_t /*readMs*/, std::uint32_t /*writeMs*/) {}

UsbResult FuzzPort::Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& done) {
  if (!Present() || !IsOpen(handle)) return UsbResult::kNoDevice;
  const UsbResult r = Outcome();
  if (count == 1 && !in_.ConsumeBool()) {
    // The acknowledge a sound programmer would send, which random bytes
    // would hardly ever hit; also what a used-up input answers.
    buffer[0] = lastCommand_ == kControlState ? 0 : static_cast<std::uint8_t>(lastCommand_ + kAckOffset);
  } else {
    const std::vector<std::uint8_t> bytes = in_.ConsumeBytes<std::uint8_t>(count);
    std::fill(std::copy(bytes.begin(), bytes.end(), buffer), buffer + count, 0);
  }
  done = Done(count);
  return r;
}

UsbResult FuzzPort::Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t count,
                          std::uint32_t& done) {
  if (!Present() || !IsOpen(handle)) return UsbResult::kNoDevice;
  // Every byte the host hands over is looked at, so a short source buffer shows up.
  for (std::uint32_t i = 0; i < count; ++i) sent_ += buffer[i];
  if (count == 7) lastCommand_ = buffer[0];
  const UsbResult r = Outcome();
  done = Done(count);
  return r;
}

UsbResult FuzzPort::Purge(UsbHandle handle) {
  if (!Present() || !IsOpen(handle)) return UsbResult::kNoDevice;
  return Outcome();
}

UsbResult FuzzPort::CheckRxQueue(UsbHandle handle, std::uint32_t& queued, std::uint32_t& status) {
  if (!Present() || !IsOpen(handle)) return UsbResult::kNoDevice;
  const UsbResult r = Outcome();
  const auto kind = in_.ConsumeIntegral<std::uint8_t>();
  status = kind < 0xE0 ? kRxQueueReady : in_.ConsumeIntegral<std::uint32_t>();
  switch (kind & 3) {
    case 0:
      queued = 0xFFFFFFFF;  // far more than any reply
      break;
    case 1:
      queued = in_.ConsumeIntegralInRange<std::uint32_t>(1, 64);
      break;
    case 2:
      queued = in_.ConsumeIntegral<std::uint32_t>();
      break;
    default:
      queued = 0;
      break;
  }
  return r;
}

void FuzzPort::Close(UsbHandle handle) {
  // Closing anything but the open handle is a double close or a leak.
  Check(IsOpen(handle));
  open_ = kNoUsbHandle;
}

}  // namespace korvane::fuzz
