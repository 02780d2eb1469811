#pragma once
// The host-side receive queue: bytes fetched from the bulk IN endpoint wait
// here until the link asks for them, as the vendor library's own queue does.

#include <cstddef>
#include <cstdint>
#include <deque>

namespace korvane {

// Big enough for the largest block and its acknowledge many times over;
// the link never leaves more than one reply unread.
inline constexpr std::size_t kRxQueueCapacity = 16384;

class RxQueue {
 public:
  explicit RxQueue(std::size_t capacity = kRxQueueCapacity) : capacity_(capacity) {}

  // Keeps what fits; anything beyond the capacity is lost and marks an
  // overrun, which stays until the next Purge so the link learns of it.
  void Push(const std::uint8_t* data, std::size_t length);
  // Data the device sent but the host could not take (a babble or overflow
  // on the endpoint): the stream has a hole.
  void MarkOverrun() { overrun_ = true; }
  // Moves up to length bytes out, oldest first; returns how many.
  std::size_t Take(std::uint8_t* out, std::size_t length);
  void Purge();

  std::size_t Size() const { return bytes_.size(); }
  std::size_t Free() const { return capacity_ - bytes_.size(); }
  // 1 overrun, 2 data ready, 0 nothing yet, as the receive-queue check reports it.
  std::uint32_t Status() const;

 private:
  std::size_t capacity_;
  std::deque<std::uint8_t> bytes_;
  bool overrun_ = false;
};

}  // namespace korvane
