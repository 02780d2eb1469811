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
  link.SetQueuesSettled(false);
  return link.Port().Purge(link.handle) == UsbResult::kOk ? LinkStatus::kOk : LinkStatus::kConnectionLost;
}

LinkStatus LinkBeginExchange(ProgrammerLink& link, PurgeFirst purge) {
  // The purge is a control transfer of its own, a whole frame on the bus;
  // it is needed only when either side may still owe the other a byte.
  const bool settled = link.QueuesSettled() && !link.StopRequested() && link.Port().RxQueueIdle(link.handle);
  link.SetQueuesSettled(false);
  if (purge == PurgeFirst::kNever || (purge == PurgeFirst::kIfNeeded && settled)) return LinkStatus::kOk;
  return LinkPurge(link);
}

LinkStatus LinkEndExchange(ProgrammerLink& link, LinkStatus status) {
  link.SetQueuesSettled(status == LinkStatus::kOk);
  return status;
}

LinkStatus LinkSend(ProgrammerLink& link, const std::uint8_t* buffer, std::size_t length) {
  if (const LinkStatus s = LinkCheckTransfer(link, buffer, length); s != LinkStatus::kOk) return s;
  if (link.StopRequested()) return LinkStatus::kSynchronization;
  // The whole block as one transfer, a departure from the vendor library's
  // write call, which takes at most 64 bytes at a time: that limit belongs to
  // its call, not to the wire. The packets on the bus are the same 64-byte
  // packets either way, but each synchronous transfer waits for a frame of
  // its own, most of an upload's time at full speed.
  // A device that takes its time NAKs, and the port waits it out up to its
  // timeout (the link's deadline); stop requests are seen once per block.
  const auto count = static_cast<std::uint32_t>(length);
  std::uint32_t written = 0;
  if (link.Port().Write(link.handle, buffer, count, written) != UsbResult::kOk) {
    return LinkStatus::kConnectionLost;
  }
  // A port claiming more than it was given is as broken as one that wrote too little.
  return written == count ? LinkStatus::kOk : LinkStatus::kCommunication;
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
