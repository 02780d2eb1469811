// The command exchanges: a 7-byte packet, any data, and the acknowledge byte.

#include "link/packet_bytes.h"
#include "link/programmer_link.h"

namespace korvane {

namespace {

using link_detail::AckOf;
using link_detail::LengthPacket;

// The codes fix the acknowledges: an upload ends with 0x8E + 0x20 = 0xAE, a download with 0x8F +
// 0x20 = 0xAF.
constexpr std::uint8_t kControlState = 0x80;
constexpr std::uint8_t kUpload = 0x8E;
constexpr std::uint8_t kDownload = 0x8F;

// Keeps two failures apart: a failed receive returns its own status, while a byte that arrives but
// is not the expected one gives kSynchronization.
LinkStatus ExpectAck(ProgrammerLink& link, std::uint8_t expected) {
  std::uint8_t ack = 0;
  if (const LinkStatus s = LinkReceive(link, &ack, 1); s != LinkStatus::kOk) return s;
  return ack == expected ? LinkStatus::kOk : LinkStatus::kSynchronization;
}

}  // namespace

// The acknowledge overwrites packet[1], so a caller must fill that byte again before it sends the
// same packet twice. packet[0] stays intact and gives the expected value.
LinkStatus LinkCommand(ProgrammerLink& link, CommandPacket& packet) {
  if (const LinkStatus s = LinkPurge(link); s != LinkStatus::kOk) return s;
  if (const LinkStatus s = LinkSend(link, packet.data(), packet.size()); s != LinkStatus::kOk) return s;
  if (const LinkStatus s = LinkReceive(link, &packet[1], 1); s != LinkStatus::kOk) return s;
  return packet[1] == AckOf(packet[0]) ? LinkStatus::kOk : LinkStatus::kSynchronization;
}

LinkStatus SetControlState(ProgrammerLink& link, std::uint8_t state) {
  if (const LinkStatus s = LinkPurge(link); s != LinkStatus::kOk) return s;
  const CommandPacket packet{kControlState, state, 0, 0, 0, 0, 0};
  if (const LinkStatus s = LinkSend(link, packet.data(), packet.size()); s != LinkStatus::kOk) return s;
  // The one command whose acknowledge is not its code plus 0x20.
  return ExpectAck(link, 0x00);
}

// Nothing is received between the packet and the data; the single acknowledge at the end answers
// for both.
LinkStatus LinkUploadBlock(ProgrammerLink& link, const std::uint8_t* data, std::size_t length) {
  if (const LinkStatus s = LinkPurge(link); s != LinkStatus::kOk) return s;
  // Checked before the packet goes out, so a length that is refused is never announced to the
  // programmer.
  if (const LinkStatus s = LinkCheckTransfer(link, data, length); s != LinkStatus::kOk) return s;
  const CommandPacket packet = LengthPacket(kUpload, length);
  if (const LinkStatus s = LinkSend(link, packet.data(), packet.size()); s != LinkStatus::kOk) return s;
  if (const LinkStatus s = LinkSend(link, data, length); s != LinkStatus::kOk) return s;
  return ExpectAck(link, AckOf(kUpload));
}

// The data arrives ahead of the acknowledge, so the buffer may already be overwritten when this
// fails; its content counts only with kOk.
LinkStatus LinkDownloadBlock(ProgrammerLink& link, std::uint8_t* buffer, std::size_t length) {
  if (const LinkStatus s = LinkPurge(link); s != LinkStatus::kOk) return s;
  if (const LinkStatus s = LinkCheckTransfer(link, buffer, length); s != LinkStatus::kOk) return s;
  const CommandPacket packet = LengthPacket(kDownload, length);
  if (const LinkStatus s = LinkSend(link, packet.data(), packet.size()); s != LinkStatus::kOk) return s;
  if (const LinkStatus s = LinkReceive(link, buffer, length); s != LinkStatus::kOk) return s;
  return ExpectAck(link, AckOf(kDownload));
}

}  // namespace korvane
