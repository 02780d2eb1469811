// Finding our programmer among the attached devices, asking it who it is, and
// closing it again.

#include "link/discovery.h"

#include <algorithm>

#include "core/oem_codepage.h"
#include "link/exchange_trace.h"
#include "link/packet_bytes.h"

namespace korvane {

namespace {

constexpr std::uint8_t kInfoCommand = 0x90;
constexpr std::size_t kInfoReplySize = 5;
constexpr std::size_t kSerialSeparator = 7;  // the character between prefix and number

std::string Upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  return out;
}

// The serial string as we compare it: at most 23 bytes, letters upper-cased.
// The prefix is plain ASCII, so upper-casing ASCII letters decides the match
// exactly as upper-casing the whole code page would.
std::string ConsideredSerial(const SerialBuffer& raw) {
  // A device that fills the buffer without a terminator still stops at 23 bytes.
  const auto end = std::find(raw.begin(), raw.begin() + kSerialConsidered, '\0');
  return Upper(std::string_view(raw.data(), static_cast<std::size_t>(end - raw.begin())));
}

bool HasModelPrefix(std::string_view serial, std::string_view prefix) {
  return serial.substr(0, prefix.size()) == Upper(prefix);
}

std::string SerialNumberOf(std::string_view serial) {
  return serial.size() > kSerialSeparator + 1 ? OemToUtf8(serial.substr(kSerialSeparator + 1))
                                              : std::string{};
}

void ResetIdentity(ProgrammerLink& link) {
  link.serial.clear();
  link.bufferSize = kDefaultBufferSize;
  link.version = 0;
}

// Serial number of device index when it is one of ours, else nothing.
bool MatchingSerial(UsbPort& port, std::uint32_t index, std::string& number) {
  SerialBuffer raw{};
  if (port.GetSerialString(index, raw) != UsbResult::kOk) return false;
  const std::string serial = ConsideredSerial(raw);
  if (!HasModelPrefix(serial, port.ModelPrefix())) return false;
  number = SerialNumberOf(serial);
  return true;
}

}  // namespace

std::vector<AttachedProgrammer> AttachedProgrammers(UsbPort& port) {
  std::vector<AttachedProgrammer> found;
  std::uint32_t count = 0;
  if (port.CountDevices(count) != UsbResult::kOk) return found;
  for (std::uint32_t index = 0; index < count; ++index) {
    std::string number;
    if (MatchingSerial(port, index, number)) found.push_back({index, std::move(number)});
  }
  return found;
}

std::vector<std::string> SkippedForPrefix(UsbPort& port) {
  std::vector<std::string> skipped;
  std::uint32_t count = 0;
  if (port.CountDevices(count) != UsbResult::kOk) return skipped;
  for (std::uint32_t index = 0; index < count; ++index) {
    SerialBuffer raw{};
    if (port.GetSerialString(index, raw) != UsbResult::kOk) continue;
    const auto end = std::find(raw.begin(), raw.begin() + kSerialConsidered, '\0');
    std::string serial(raw.data(), static_cast<std::size_t>(end - raw.begin()));
    if (!HasModelPrefix(Upper(serial), port.ModelPrefix())) skipped.push_back(std::move(serial));
  }
  return skipped;
}

bool SameSerial(std::string_view a, std::string_view b) { return Upper(a) == Upper(b); }

UsbHandle OpenProgrammer(ProgrammerLink& link, std::string_view wantedSerial, OpenRefusal* refusal) {
  OpenRefusal ignored;
  OpenRefusal& why = refusal != nullptr ? *refusal : ignored;
  why = {};
  // Reopening over an open link would leak its handle.
  if (link.IsOpen()) CloseProgrammer(link);
  UsbPort& port = link.Port();
  std::uint32_t count = 0;
  if (port.CountDevices(count) != UsbResult::kOk || count == 0) return kNoUsbHandle;

  for (std::uint32_t index = 0; index < count; ++index) {
    std::string number;
    if (!MatchingSerial(port, index, number)) continue;
    if (!wantedSerial.empty() && !SameSerial(number, wantedSerial)) continue;
    UsbHandle handle = kNoUsbHandle;
    if (port.Open(index, handle) != UsbResult::kOk || handle == kNoUsbHandle) {
      why.kind = OpenRefusal::Kind::kPortRefused;
      continue;
    }
    why = {};
    port.SetTimeouts(kLinkDeadlineMs, kLinkDeadlineMs);
    link.handle = handle;
    std::optional<std::uint16_t> rejected;
    if (QueryProgrammerInfo(link, &rejected) == LinkStatus::kOk) {
      link.serial = std::move(number);
      return handle;
    }
    why.kind = rejected.has_value() ? OpenRefusal::Kind::kBadBufferSize : OpenRefusal::Kind::kNoAnswer;
    why.reportedBufferSize = rejected.value_or(0);
    // One of ours that reports an impossible buffer ends the search rather
    // than letting us quietly settle for another programmer.
    CloseProgrammer(link);
    break;
  }
  ResetIdentity(link);
  return kNoUsbHandle;
}

std::string OpenRefusalReason(const OpenRefusal& refusal, const UsbPort& port) {
  switch (refusal.kind) {
    case OpenRefusal::Kind::kNone:
      return {};
    case OpenRefusal::Kind::kPortRefused: {
      std::string why = port.LastError();
      return why.empty() ? std::string(Text<22215>()) : why;
    }
    case OpenRefusal::Kind::kNoAnswer:
      return std::string(Text<22212>());
    case OpenRefusal::Kind::kBadBufferSize:
      return FormatText<22211>(static_cast<unsigned>(refusal.reportedBufferSize));
  }
  return {};
}

LinkStatus QueryProgrammerInfo(ProgrammerLink& link, std::optional<std::uint16_t>* rejectedBufferSize) {
  const CommandPacket packet{kInfoCommand, 0, 0, 0, 0, 0, 0};
  ExchangeWatch watch(link, packet);
  if (const LinkStatus s = LinkPurge(link); s != LinkStatus::kOk) return watch.End(s);
  link.version = 0;
  link.bufferSize = kDefaultBufferSize;
  if (const LinkStatus s = LinkSend(link, packet.data(), packet.size()); s != LinkStatus::kOk) {
    return watch.End(s);
  }

  // Old devices do not know the command: silence means version 0 and 512
  // bytes. The trace is told of the silence all the same.
  std::array<std::uint8_t, kInfoReplySize> reply{};
  if (const LinkStatus s = LinkReceive(link, reply.data(), reply.size()); s != LinkStatus::kOk) {
    watch.End(s);
    return LinkStatus::kOk;
  }
  watch.Down(reply.data(), reply.size());
  std::uint8_t ack = 0;
  if (const LinkStatus s = LinkReceive(link, &ack, 1); s != LinkStatus::kOk) {
    watch.End(s);
    return LinkStatus::kOk;
  }
  watch.Ack(ack);
  if (ack != link_detail::AckOf(kInfoCommand)) {
    watch.End(LinkStatus::kSynchronization);
    return LinkStatus::kOk;
  }
  const std::uint16_t bufferSize = link_detail::GetLe16(&reply[1]);
  if (bufferSize < kDefaultBufferSize || bufferSize > kMaxBufferSize) {
    if (rejectedBufferSize != nullptr) *rejectedBufferSize = bufferSize;
    return watch.End(LinkStatus::kSynchronization);
  }
  link.version = reply[0];
  link.bufferSize = bufferSize;
  // Only an answer that came whole leaves nothing behind for the next exchange.
  return watch.End(LinkEndExchange(link, LinkStatus::kOk));
}

void CloseProgrammer(ProgrammerLink& link) {
  if (link.handle != kNoUsbHandle) link.Port().Close(link.handle);
  link.handle = kNoUsbHandle;
  link.SetQueuesSettled(false);
  link.serial.clear();
}

std::vector<ProgrammerIdentity> ListProgrammers(ProgrammerLink& link) {
  std::vector<ProgrammerIdentity> found;
  // The device behind an open link cannot be opened a second time, and its
  // identity is the caller's; list only from a closed link.
  if (link.IsOpen()) return found;
  UsbPort& port = link.Port();
  std::uint32_t count = 0;
  if (port.CountDevices(count) != UsbResult::kOk) return found;
  for (std::uint32_t index = 0; index < count; ++index) {
    std::string number;
    if (!MatchingSerial(port, index, number)) continue;
    UsbHandle handle = kNoUsbHandle;
    if (port.Open(index, handle) != UsbResult::kOk || handle == kNoUsbHandle) continue;
    port.SetTimeouts(kLinkDeadlineMs, kLinkDeadlineMs);
    link.handle = handle;
    if (QueryProgrammerInfo(link) == LinkStatus::kOk) {
      found.push_back({std::move(number), link.version, link.bufferSize});
    }
    CloseProgrammer(link);
  }
  ResetIdentity(link);
  return found;
}

}  // namespace korvane
