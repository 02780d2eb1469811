/*
 * Exercises the receive queue as a bounded first-in, first-out byte store. Its status is zero when
 * empty, ready when bytes wait, and overrun once bytes have been lost.
 */
#include "usb/rx_queue.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "link/usb_port.h"

namespace korvane {
namespace {

TEST(RxQueue, KeepsByteOrderAcrossPiecesAndPartialTakes) {
  RxQueue q(16);
  const std::array<std::uint8_t, 3> a{1, 2, 3};
  const std::array<std::uint8_t, 2> b{4, 5};
  EXPECT_EQ(q.Status(), 0U);
  q.Push(a.data(), a.size());
  q.Push(b.data(), b.size());
  EXPECT_EQ(q.Status(), kRxQueueReady);
  std::array<std::uint8_t, 4> out{};
  ASSERT_EQ(q.Take(out.data(), 2), 2U);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
  // Asking for more than is held gives a short take: four wanted, three left.
  ASSERT_EQ(q.Take(out.data(), 4), 3U);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[2], 5);
  EXPECT_EQ(q.Status(), 0U);
}

TEST(RxQueue, OverrunKeepsWhatFitsAndStaysUntilPurge) {
  RxQueue q(4);
  const std::array<std::uint8_t, 6> data{1, 2, 3, 4, 5, 6};
  q.Push(data.data(), data.size());
  EXPECT_EQ(q.Size(), 4U);
  EXPECT_EQ(q.Status(), kRxQueueOverrun);
  std::array<std::uint8_t, 4> out{};
  q.Take(out.data(), out.size());
  EXPECT_EQ(out[3], 4);
  // Draining does not hide the hole in the stream.
  EXPECT_EQ(q.Status(), kRxQueueOverrun);
  // Leaves a byte waiting beside the overrun, so that the purge has both to clear.
  q.Push(data.data(), 1);
  q.Purge();
  EXPECT_EQ(q.Size(), 0U);
  EXPECT_EQ(q.Status(), 0U);

  // An overrun can also be flagged without pushing anything, even on an empty queue.
  q.MarkOverrun();
  EXPECT_EQ(q.Status(), kRxQueueOverrun);
}

}  // namespace
}  // namespace korvane
