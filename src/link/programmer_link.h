#pragma once
// The open programmer and the transport exchanges: framing, acknowledges,
// deadlines. Every operation returns a LinkStatus and stops at the first
// failing step; nothing here retries.

#include <atomic>
#include <cstdint>
#include <string>

#include "core/clock.h"
#include "core/status_codes.h"
#include "link/usb_port.h"

namespace korvane {

class ExchangeTrace;  // link/exchange_trace.h

inline constexpr std::uint16_t kDefaultBufferSize = 512;
inline constexpr std::uint16_t kMaxBufferSize = 2400;
inline constexpr std::uint32_t kLinkDeadlineMs = 1000;
inline constexpr std::uint32_t kReceivePieceDelayMs = 10;
inline constexpr std::size_t kCommandPacketSize = 7;

using CommandPacket = std::array<std::uint8_t, kCommandPacketSize>;
using WatchdogCounter = std::atomic<std::uint32_t>;

// The login presets of programming-mode entry and the master rate, as the
// settings record holds them; passed in by the caller, never global.
struct SpmPresets {
  std::uint8_t loginRepeats = 5;
  std::uint8_t loginDelay = 5;
  std::uint8_t masterRate = 4;
};

class ProgrammerLink {
 public:
  ProgrammerLink(UsbPort& port, Clock& clock) : port_(port), clock_(clock) {}
  ProgrammerLink(const ProgrammerLink&) = delete;
  ProgrammerLink& operator=(const ProgrammerLink&) = delete;

  UsbPort& Port() { return port_; }
  Clock& TheClock() { return clock_; }

  bool IsOpen() const { return handle != kNoUsbHandle; }
  // The bound of every transfer: an old device (version 0) gets 512 bytes.
  std::uint16_t EffectiveBufferSize() const { return version != 0 ? bufferSize : kDefaultBufferSize; }

  // A raised stop ends waits and polls early (they then fail with 1), so a
  // stopping worker is never held by the link.
  void SetStopFlag(const StopFlag* stop) { stop_ = stop; }
  const StopFlag* Stop() const { return stop_; }
  bool StopRequested() const { return stop_ != nullptr && stop_->load(std::memory_order_acquire); }
  // Reset before each programming-mode entry attempt so that long login
  // series do not trip the watchdog.
  void SetWatchdog(WatchdogCounter* counter) { watchdog_ = counter; }
  void ResetWatchdog() {
    if (watchdog_ != nullptr) watchdog_->store(0, std::memory_order_release);
  }
  // True while the last exchange ended with its expected acknowledge, so
  // neither side owes the other a byte and the next exchange may go without
  // a purge. An open, a failure, a stop or the start of a programming
  // session clears it.
  bool QueuesSettled() const { return settled_; }
  void SetQueuesSettled(bool settled) { settled_ = settled; }

  // Told of every exchange once it has ended; none by default.
  void SetTrace(ExchangeTrace* trace) { trace_ = trace; }
  ExchangeTrace* Trace() const { return trace_; }

  UsbHandle handle = kNoUsbHandle;
  std::uint8_t version = 0;
  std::uint16_t bufferSize = kDefaultBufferSize;
  std::string serial;  // UTF-8, at most 15 characters, empty while closed

 private:
  UsbPort& port_;
  Clock& clock_;
  const StopFlag* stop_ = nullptr;
  WatchdogCounter* watchdog_ = nullptr;
  bool settled_ = false;
  ExchangeTrace* trace_ = nullptr;
};

// Transport.
LinkStatus LinkCheckTransfer(const ProgrammerLink& link, const void* buffer, std::size_t length);
// Purges both queues, whatever is known of them.
LinkStatus LinkPurge(ProgrammerLink& link);
// Every exchange begins and ends with these. kIfNeeded purges unless the
// last exchange ended clean and the port's receive queue is idle; kNever is
// for an exchange that collects the answer of the one before it.
enum class PurgeFirst : std::uint8_t { kIfNeeded, kAlways, kNever };
LinkStatus LinkBeginExchange(ProgrammerLink& link, PurgeFirst purge = PurgeFirst::kIfNeeded);
// Returns status; a success lets the next exchange skip its purge.
LinkStatus LinkEndExchange(ProgrammerLink& link, LinkStatus status);
LinkStatus LinkSend(ProgrammerLink& link, const std::uint8_t* buffer, std::size_t length);
LinkStatus LinkReceive(ProgrammerLink& link, std::uint8_t* buffer, std::size_t length);
// On return packet[1] holds the acknowledge byte received.
LinkStatus LinkCommand(ProgrammerLink& link, CommandPacket& packet);
LinkStatus SetControlState(ProgrammerLink& link, std::uint8_t state);
// The control states a family sets around writing its memories: before the
// first block is programmed, and after the last.
inline constexpr std::uint8_t kControlWriting = 2;
inline constexpr std::uint8_t kControlWritten = 3;
LinkStatus LinkUploadBlock(ProgrammerLink& link, const std::uint8_t* data, std::size_t length);
LinkStatus LinkDownloadBlock(ProgrammerLink& link, std::uint8_t* buffer, std::size_t length);

}  // namespace korvane
