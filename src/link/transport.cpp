// Moving raw bytes to and from the programmer: bounds, the single deadline of
// a transfer, and the receive-queue polling.

#include <algorithm>

#include "link/programmer_link.h"

namespace korvane {

namespace {

// An answer normally follows within a millisecond or two, so the empty queue
// is polled at the clock's shortest pause at first. A programmer that is
// still silent after this long is busy (or gone): polling it more coarsely
// keeps a long wait from costing a noticeable share of a core, at the price
// of noticing its answer a few milliseconds later.
constexpr std::uint64_t kEagerPollMs = 20;
constexpr std::uint32_t kSlowPollMs = 5;

}  // namespace

LinkStatus LinkCheckTransfer(const ProgrammerLink& link, const void* buffer, std::size_t length) {
  const std::uint16_t bound = link.EffectiveBufferSize();
  if (buffer == nullptr || length == 0 || length > bound) return LinkStatus::kInvalidParameters;
  if (bound < kDefaultBufferSize || bound > kMaxBufferSize) return LinkStatus::kInvalidParameters;
  return LinkStatus::kOk;
}

LinkStatus LinkPurge(ProgrammerLink& link) {
  return link.Port().Purge(link.handle) == UsbResult::kOk ? LinkStatus::kOk : LinkStatus::kConnectionLost;
}

LinkStatus LinkSend(ProgrammerLink& link, const std::uint8_t* buffer, std::size_t length) {
  if (const LinkStatus s = LinkCheckTransfer(link, buffer, length); s != LinkStatus::kOk) return s;
  const Clock& clock = link.TheClock();
  const std::uint64_t deadline = clock.NowMs() + kLinkDeadlineMs;
  std::size_t offset = 0;
  while (offset < length) {
    if (clock.NowMs() > deadline || link.StopRequested()) return LinkStatus::kSynchronization;
    const auto chunk = static_cast<std::uint32_t>(std::min(kUsbChunk, length - offset));
    std::uint32_t written = 0;
    if (link.Port().Write(link.handle, buffer + offset, chunk, written) != UsbResult::kOk) {
      return LinkStatus::kConnectionLost;
    }
    // A port claiming more than it was given is as broken as one that wrote too little.
    if (written != chunk) return LinkStatus::kCommunication;
    offset += chunk;
  }
  return LinkStatus::kOk;
}

LinkStatus LinkReceive(ProgrammerLink& link, std::uint8_t* buffer, std::size_t length) {
  if (const LinkStatus s = LinkCheckTransfer(link, buffer, length); s != LinkStatus::kOk) return s;
  Clock& clock = link.TheClock();
  // One deadline for the whole transfer, however many pieces it arrives in.
  const std::uint64_t deadline = clock.NowMs() + kLinkDeadlineMs;
  std::size_t offset = 0;
  std::uint64_t emptySince = clock.NowMs();
  while (offset < length) {
    if (clock.NowMs() > deadline || link.StopRequested()) return LinkStatus::kSynchronization;
    std::uint32_t queued = 0;
    std::uint32_t queueStatus = 0;
    if (link.Port().CheckRxQueue(link.handle, queued, queueStatus) != UsbResult::kOk) {
      return LinkStatus::kConnectionLost;
    }
    if (queueStatus == kRxQueueOverrun) {
      return LinkPurge(link) == LinkStatus::kOk ? LinkStatus::kSynchronization : LinkStatus::kConnectionLost;
    }
    if (queueStatus != kRxQueueReady || queued == 0) {
      if (clock.NowMs() - emptySince < kEagerPollMs) {
        clock.Pause();
      } else if (!clock.SleepMs(kSlowPollMs, link.Stop())) {
        return LinkStatus::kSynchronization;
      }
      continue;
    }
    // Never more than the caller's buffer has room for, whatever the queue claims.
    const auto chunk = static_cast<std::uint32_t>(std::min<std::size_t>(queued, length - offset));
    std::uint32_t read = 0;
    if (link.Port().Read(link.handle, buffer + offset, chunk, read) != UsbResult::kOk) {
      return LinkStatus::kConnectionLost;
    }
    if (read != chunk) return LinkStatus::kCommunication;
    offset += chunk;
    if (!clock.SleepMs(kReceivePieceDelayMs, link.Stop())) return LinkStatus::kSynchronization;
    emptySince = clock.NowMs();
  }
  return LinkStatus::kOk;
}

}  // namespace korvane
