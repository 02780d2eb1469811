// Decoding an exchange for the trace: the command's name and arguments as
// the protocol defines them, and what came back.

#include "link/exchange_trace.h"

#include "core/text_table.h"
#include "link/discovery.h"
#include "link/packet_bytes.h"

namespace korvane {

namespace {

using link_detail::GetLe16;
using link_detail::GetLe32;

constexpr std::size_t kBytesPerLine = 32;

std::string Hex8(unsigned value) { return FormatText<23761>(value); }
std::string Hex32(std::uint32_t value) { return FormatText<23762>(value); }
std::string Hex16(unsigned value) { return FormatText<23764>(value); }

// The command's name and its decoded arguments.
std::string DecodePacket(const CommandPacket& p) {
  const std::string code = Hex8(p[0]);
  const std::uint32_t address = GetLe32(&p[1]);
  const unsigned count = GetLe16(&p[5]);
  const unsigned length = GetLe16(&p[1]);
  switch (p[0]) {
    case 0x80:
      return FormatText<23740>(code, Text<23720>(), p[1]);
    case 0x81:
      return FormatText<23741>(code, Text<23721>(), Hex32(address), count);
    case 0x82:
      return FormatText<23742>(code, Text<23722>(), Hex32(address), count);
    case 0x83:
      return FormatText<23741>(code, Text<23723>(), Hex32(address), count);
    case 0x84:
      return FormatText<23742>(code, Text<23724>(), Hex32(address), count);
    case 0x8E:
      return FormatText<23743>(code, Text<23725>(), length);
    case 0x8F:
      return FormatText<23743>(code, Text<23726>(), length);
    case 0x90:
      return FormatText<23744>(code, Text<23727>());
    case 0x91:
      return FormatText<23745>(code, Text<23728>(), p[1]);
    case 0x93:
      return FormatText<23744>(code, Text<23729>());
    case 0x94:
      return FormatText<23744>(code, Text<23730>());
    case 0x95:
      return FormatText<23743>(code, Text<23731>(), length);
    case 0x96:
      return FormatText<23746>(code, Text<23732>(), p[1], Hex16(GetLe16(&p[2])), p[4], count);
    default:
      return FormatText<23744>(code, Text<23733>());
  }
}

// A reply whose fields the protocol gives a meaning.
std::string DecodeReply(const ExchangeRecord& e) {
  if (e.packet[0] == 0x90 && e.down.size() == 5) {
    return FormatText<23750>(e.down[0], GetLe16(&e.down[1]));
  }
  if (e.packet[0] == 0x94 && e.down.size() == 5) {
    return FormatText<23751>(GetLe16(&e.down[0]), GetLe16(&e.down[2]), e.down[4]);
  }
  return {};
}

void HexLines(std::string& out, char direction, std::span<const std::uint8_t> bytes) {
  for (std::size_t at = 0; at < bytes.size(); at += kBytesPerLine) {
    out += "  ";
    out += direction;
    for (std::size_t i = at; i < bytes.size() && i < at + kBytesPerLine; ++i) {
      out += ' ';
      out += FormatText<23763>(bytes[i]);
    }
    out += '\n';
  }
}

}  // namespace

std::string DescribeExchange(const ExchangeRecord& e) {
  std::string line = DecodePacket(e.packet);
  if (const std::string reply = DecodeReply(e); !reply.empty()) line += reply;
  const std::string ms = std::to_string(e.ms);
  line += e.ack ? FormatText<23752>(Hex8(*e.ack), ms) : FormatText<23753>(ms);
  line += e.status == LinkStatus::kOk
              ? std::string(Text<23754>())
              : FormatText<23755>(static_cast<unsigned>(e.status), Text(LinkStatusMessage(e.status)));
  return line;
}

std::string ExchangeBytes(const ExchangeRecord& e) {
  std::string out;
  HexLines(out, '>', e.packet);
  HexLines(out, '>', e.up);
  HexLines(out, '<', e.down);
  if (e.ack) HexLines(out, '<', std::span<const std::uint8_t>(&*e.ack, 1));
  return out;
}

void ExchangeLogger::OnExchange(const ExchangeRecord& exchange) {
  std::string text = DescribeExchange(exchange);
  if (log_.Wants(kLevelBytes)) text += "\n" + ExchangeBytes(exchange);
  log_.Write(kLevelExchanges, header_, text);
}

void TraceInto(ProgrammerLink& link, ExchangeLogger& logger, const DiagnosticLog& log) {
  link.SetTrace(log.Wants(kLevelExchanges) ? &logger : nullptr);
}

void ExchangeWatch::Start(const CommandPacket& packet) {
  record_.packet = packet;
  startMs_ = link_.TheClock().NowMs();
}

void ExchangeWatch::Report(LinkStatus status) {
  record_.status = status;
  record_.ms = link_.TheClock().NowMs() - startMs_;
  trace_->OnExchange(record_);
}

}  // namespace korvane
