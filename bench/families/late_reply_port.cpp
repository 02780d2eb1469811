/*
 * Puts a time model around a port whose answers are queued by the time its write returns. Write
 * forwards the bytes, prices them through Parse and sleeps only until they would be out. The
 * answer's cost instead sets the moment from which CheckRxQueue lets it show. Both times come from
 * one device time line that carries over between writes.
 */
#include "late_reply_port.h"

#include <algorithm>
#include <thread>

namespace korvane::bench {

namespace {

constexpr std::uint8_t kUpload = 0x8E;

bool ProgramsUpload(std::uint8_t code) { return code == 0x83 || code == 0x84 || code == 0x96; }

}  // namespace

// Fill and remainder live in members, so a packet or an upload may be split over several writes.
double LateReplyPort::Parse(const std::uint8_t* bytes, std::uint32_t count, bool& packetDone) {
  double programUs = 0;
  packetDone = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (uploadLeft_ > 0) {
      --uploadLeft_;
      continue;
    }
    packet_[packetFill_++] = bytes[i];
    if (packetFill_ < sizeof packet_) continue;
    packetFill_ = 0;
    packetDone = true;
    const std::uint8_t code = packet_[0];
    if (ProgramsUpload(code) && lastWasUpload_) programUs += lastUpload_ * timing_.programUsPer256 / 256.0;
    lastWasUpload_ = code == kUpload;
    if (lastWasUpload_) {
      // Low byte first: 8E 00 01 announces 256 data bytes, so a programming packet right after
      // them costs exactly programUsPer256.
      lastUpload_ = std::uint32_t{packet_[1]} | std::uint32_t{packet_[2]} << 8;
      uploadLeft_ = lastUpload_;
    }
  }
  return programUs;
}

UsbResult LateReplyPort::Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t count,
                               std::uint32_t& done) {
  if (!enabled_) return inner_.Write(handle, buffer, count, done);
  std::uint32_t before = 0;
  std::uint32_t status = 0;
  (void)inner_.CheckRxQueue(handle, before, status);
  const UsbResult result = inner_.Write(handle, buffer, count, done);
  std::uint32_t after = 0;
  (void)inner_.CheckRxQueue(handle, after, status);
  bool packetDone = false;
  // Counts done, not count: bytes the inner port did not take must not move the parser.
  const double programUs = Parse(buffer, done, packetDone);

  using Us = std::chrono::duration<double, std::micro>;
  const double perByteUs = timing_.bytesPerMs != 0 ? 1000.0 / timing_.bytesPerMs : 0;
  // The write itself: the bytes going out, and the frame that carries the
  // packet's last byte.
  busyUntil_ = std::max(busyUntil_, Steady::now());
  busyUntil_ += std::chrono::duration_cast<Steady::duration>(
      Us(done * perByteUs + (packetDone ? timing_.latencyUs : 0)));
  // Taken before the answer's costs are added, so the sleep below covers only the outgoing bytes.
  const Steady::time_point written = busyUntil_;
  if (after > before) {
    // An answer: the device works, then sends it back a frame later.
    busyUntil_ += std::chrono::duration_cast<Steady::duration>(
        Us(programUs + timing_.latencyUs + (after - before) * perByteUs));
    replyVisible_ = busyUntil_;
  }
  std::this_thread::sleep_until(written);
  return result;
}

UsbResult LateReplyPort::CheckRxQueue(UsbHandle handle, std::uint32_t& queued, std::uint32_t& status) {
  const UsbResult result = inner_.CheckRxQueue(handle, queued, status);
  // Read is not held back, so only a caller that checks the queue first meets the delay.
  if (enabled_ && result == UsbResult::kOk && Steady::now() < replyVisible_) {
    queued = 0;
    status = 0;
  }
  return result;
}

}  // namespace korvane::bench
