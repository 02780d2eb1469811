/*
 * A bounded byte queue: Push appends at the back up to the capacity, Take drains the front, and a
 * lost byte sets a flag that only Purge clears.
 */
#include "usb/rx_queue.h"

#include <algorithm>

#include "link/usb_port.h"

namespace korvane {

void RxQueue::Push(const std::uint8_t* data, std::size_t length) {
  const std::size_t kept = std::min(length, Free());
  bytes_.insert(bytes_.end(), data, data + kept);
  if (kept < length) overrun_ = true;
}

std::size_t RxQueue::Take(std::uint8_t* out, std::size_t length) {
  const std::size_t n = std::min(length, bytes_.size());
  std::copy_n(bytes_.begin(), n, out);
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

void RxQueue::Purge() {
  bytes_.clear();
  overrun_ = false;
}

std::uint32_t RxQueue::Status() const {
  // Checked first, so a loss is reported even while intact bytes are still queued.
  if (overrun_) return kRxQueueOverrun;
  return bytes_.empty() ? 0 : kRxQueueReady;
}

}  // namespace korvane
