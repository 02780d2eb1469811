/*
 * Plays the programmer's side of the wire in memory: written bytes gather in incoming_, Parse cuts
 * them into whole commands, and the responder's pieces go to rx_, where queue checks and reads
 * find them. Parsing runs inside Write, so a reply is queued before Write returns, though
 * answerDelayMs can hide it from the check until the virtual clock moves on. Chip reads and 0x96
 * only fill pending, which a later 0x8F sends. Purge empties the reply side alone, so a
 * half-received command stays and swallows the bytes written next.
 */
#include "scripted_port.h"

#include <algorithm>
#include <cstring>

namespace korvane::test {

namespace {

// Low byte first: 2C 01 gives 0x012C, or 300. It reads p[at + 1] too, so at may be at most 5 in a
// packet of 7 bytes.
std::uint16_t Le16(const CommandPacket& p, std::size_t at) {
  return static_cast<std::uint16_t>(p[at] | (p[at + 1] << 8));
}

std::uint8_t AckFor(std::uint8_t code) {
  return code == 0x80 ? 0x00 : static_cast<std::uint8_t>(code + 0x20);
}

}  // namespace

Reply ScriptedPort::Normal(const SeenCommand& command) {
  const std::uint8_t code = command.packet[0];
  std::vector<std::uint8_t> bytes;
  switch (code) {
    case 0x8E:
      stored = command.data;
      break;
    case 0x8F:
      bytes = pending;
      // Cuts or pads to the length asked for: two pending bytes and a length of 4 give those two
      // and two of downloadFill. This is a copy, so pending remains for another 0x8F.
      bytes.resize(Le16(command.packet, 1), downloadFill);
      break;
    case 0x81:
    case 0x82: {
      // 0x82 counts in words and 0x81 in bytes, so a count of 2 prepares 4 bytes or 2.
      const std::size_t n = code == 0x82 ? 2u * Le16(command.packet, 5) : Le16(command.packet, 5);
      pending.assign(n, downloadFill);
      break;
    }
    case 0x90:
      // The size goes low byte first: 2400 is 0x0960, sent as 60 09.
      bytes = {version, static_cast<std::uint8_t>(bufferSize & 0xFF),
               static_cast<std::uint8_t>(bufferSize >> 8), 0, 0};
      break;
    case 0x94:
      bytes = {static_cast<std::uint8_t>(scriptStatus.code & 0xFF),
               static_cast<std::uint8_t>(scriptStatus.code >> 8),
               static_cast<std::uint8_t>(scriptStatus.received & 0xFF),
               static_cast<std::uint8_t>(scriptStatus.received >> 8), scriptStatus.error};
      break;
    case 0x95:
      bytes = scriptData;
      bytes.resize(Le16(command.packet, 1), 0);
      break;
    case 0x96: {
      const auto it = spmData.find({Le16(command.packet, 2), command.packet[4]});
      // An unknown address and selector leave pending empty, so the download that follows consists
      // of downloadFill alone.
      pending = it != spmData.end() ? it->second : std::vector<std::uint8_t>{};
      break;
    }
    default:
      break;
  }
  // The acknowledge joins the data in one piece, so a single queue check covers both.
  bytes.push_back(AckFor(code));
  return Reply::Bytes(std::move(bytes));
}

std::vector<std::uint8_t> ScriptedPort::CommandCodes() const {
  std::vector<std::uint8_t> codes;
  for (const SeenCommand& c : commands) codes.push_back(c.packet[0]);
  return codes;
}

std::size_t ScriptedPort::CountOf(std::uint8_t code) const {
  const auto codes = CommandCodes();
  return static_cast<std::size_t>(std::count(codes.begin(), codes.end(), code));
}

// Runs until too little is left for a whole command, because one write may complete several or
// none. The remainder waits in incoming_ for the next write.
void ScriptedPort::Parse() {
  for (;;) {
    if (incoming_.size() < kCommandPacketSize) return;
    SeenCommand command;
    std::copy_n(incoming_.begin(), kCommandPacketSize, command.packet.begin());
    std::size_t total = kCommandPacketSize;
    // 0x8E is the one command with data behind its packet: a length of 300 means waiting for 307
    // bytes.
    if (command.packet[0] == 0x8E) total += Le16(command.packet, 1);
    if (incoming_.size() < total) return;
    command.data.assign(incoming_.begin() + kCommandPacketSize, incoming_.begin() + static_cast<long>(total));
    incoming_.erase(incoming_.begin(), incoming_.begin() + static_cast<long>(total));
    command.timeMs = clock_.NowMs();
    // One time serves the whole queue, so a new command also hides older pieces that are still
    // unread.
    visibleAtMs_ = command.timeMs + answerDelayMs;
    // Recorded before the responder runs, so a responder that looks at commands finds the current
    // one last.
    commands.push_back(command);
    if (watchdog != nullptr) watchdog->fetch_add(1);
    Reply reply = respond(command);
    if (reply.overrun) overrun_ = true;
    for (auto& piece : reply.pieces) rx_.push_back(std::move(piece));
  }
}

UsbResult ScriptedPort::CountDevices(std::uint32_t& count) {
  count = static_cast<std::uint32_t>(devices.size());
  return countFails ? UsbResult::kFailed : UsbResult::kOk;
}

UsbResult ScriptedPort::GetSerialString(std::uint32_t index, SerialBuffer& serial) {
  if (index >= devices.size()) return UsbResult::kFailed;
  const Device& d = devices[index];
  if (d.fillWholeBuffer) {
    // Repeats the serial up to the last byte and leaves no terminator; the serial must not be
    // empty, as the index is taken modulo its length.
    for (std::size_t i = 0; i < serial.size(); ++i) serial[i] = d.serial[i % d.serial.size()];
  } else {
    std::memcpy(serial.data(), d.serial.data(), std::min(d.serial.size(), serial.size() - 1));
  }
  return UsbResult::kOk;
}

UsbResult ScriptedPort::Open(std::uint32_t index, UsbHandle& handle) {
  // Noted before the checks, so refused attempts appear in the list too.
  openAttempts.push_back(index);
  if (index >= devices.size() || !devices[index].opens) return UsbResult::kFailed;
  openedIndex = static_cast<int>(index);
  handle = 100 + static_cast<UsbHandle>(index);
  return UsbResult::kOk;
}

void ScriptedPort::SetTimeouts(std::uint32_t readMs, std::uint32_t /*writeMs*/) { readTimeoutMs = readMs; }

UsbResult ScriptedPort::Read(UsbHandle /*handle*/, std::uint8_t* buffer, std::uint32_t count,
                             std::uint32_t& done) {
  const int call = readCalls_++;
  readSizes.push_back(count);
  clock_.Advance(readLatencyMs);
  done = 0;
  if (call == failReadCall) return UsbResult::kFailed;
  // Only the front piece: the next one needs another queue check.
  if (!rx_.empty()) {
    auto& piece = rx_.front();
    const std::size_t n = std::min<std::size_t>(piece.size(), count);
    std::copy_n(piece.begin(), n, buffer);
    piece.erase(piece.begin(), piece.begin() + static_cast<long>(n));
    done = static_cast<std::uint32_t>(n);
    if (piece.empty()) rx_.pop_front();
  }
  // The byte has already left the queue, so it is lost and not delivered by the next read.
  if (call == shortReadCall && done > 0) --done;
  return UsbResult::kOk;
}

UsbResult ScriptedPort::Write(UsbHandle /*handle*/, const std::uint8_t* buffer, std::uint32_t count,
                              std::uint32_t& done) {
  const int call = writeCalls_++;
  writeSizes.push_back(count);
  clock_.Advance(writeLatencyMs);
  done = 0;
  if (call == failWriteCall) return UsbResult::kFailed;
  // The min keeps the result from going below zero: 512 short by 212 takes 300, while 7 short by
  // 212 takes none.
  done = call == shortWriteCall ? count - std::min(count, shortWriteBy) : count;
  bytesTaken += done;
  incoming_.insert(incoming_.end(), buffer, buffer + done);
  Parse();
  return UsbResult::kOk;
}

UsbResult ScriptedPort::Purge(UsbHandle /*handle*/) {
  const int call = purgeCalls_++;
  ++purges;
  if (call == failPurgeCall) return UsbResult::kFailed;
  rx_.clear();
  overrun_ = false;
  return UsbResult::kOk;
}

UsbResult ScriptedPort::CheckRxQueue(UsbHandle /*handle*/, std::uint32_t& queued, std::uint32_t& status) {
  ++checks;
  if (failCheck) return UsbResult::kFailed;
  queued = 0;
  status = 0;
  // An overrun hides any queued bytes and lasts until a purge that succeeds.
  if (overrun_) {
    status = kRxQueueOverrun;
    return UsbResult::kOk;
  }
  if (rx_.empty() || clock_.NowMs() < visibleAtMs_) return UsbResult::kOk;
  status = kRxQueueReady;
  // Counts the front piece only, as Read delivers no more than that. Overclaiming turns 5 into
  // 1005.
  queued = static_cast<std::uint32_t>(rx_.front().size()) + (overclaimQueue ? 1000 : 0);
  return UsbResult::kOk;
}

void ScriptedPort::Close(UsbHandle handle) { closed.push_back(handle); }

}  // namespace korvane::test
