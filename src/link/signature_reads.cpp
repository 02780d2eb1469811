// Reading the signature words GPF0..GPF3 of each family group. A family whose
// chip does not answer leaves its group as it was: the scan then simply finds
// no chip of that family.

#include <array>
#include <tuple>
#include <utility>

#include "link/bus_scripts.h"
#include "link/chip_memory.h"
#include "link/packet_bytes.h"

namespace korvane {

namespace {

using link_detail::GetLe16;
using link_detail::GetLe32;

// The UOC words lie in two pairs 0x200 apart and take two reads; the leader's four are contiguous
// and take one.
constexpr std::uint32_t kUocSignatureLow = kCharBase + 0x9FE;
constexpr std::uint32_t kUocSignatureHigh = kCharBase + 0xBFE;
constexpr std::uint32_t kLeaderSignature = kCharBase + 0x7FF8;

constexpr std::uint16_t kTopSignatureLow = 0x09FE;
constexpr std::uint16_t kTopSignatureHigh = 0x0BFE;
constexpr std::uint16_t kFighterSignature = 0x4FFE;
// ReadTopSignature reads the same two addresses through both selectors, because whether the
// answers differ is what tells the Top groups apart.
constexpr std::uint8_t kTopCodeSelector = 12;
constexpr std::uint8_t kTopCharSelector = 20;

constexpr std::uint16_t kUoc3SignatureLow = 0x013F;
constexpr std::uint16_t kUoc3SignatureHigh = 0x017F;
constexpr std::uint8_t kUoc3CharSelector = 211;

// Two 32-bit values, as operation 3 returns them for a count of 2.
using TopPiece = std::array<std::uint8_t, 8>;
using Uoc3Piece = std::array<std::uint8_t, 16>;

// count may be at most 4, since the local buffer holds 8 bytes. The words are stored only after
// the whole read succeeded, so a failed call leaves the signature untouched.
LinkStatus ReadWordsInto(ProgrammerLink& link, std::uint32_t address, ChipSignature& signature,
                         std::size_t first, std::size_t count) {
  std::array<std::uint8_t, 8> bytes{};
  if (const LinkStatus s = ReadChipWords(link, bytes.data(), address, static_cast<std::uint16_t>(count));
      s != LinkStatus::kOk) {
    return s;
  }
  for (std::size_t i = 0; i < count; ++i) signature.words[first + i] = GetLe16(&bytes[2 * i]);
  return LinkStatus::kOk;
}

// The count of 2 is in units of 4 bytes, which fills the 8 bytes of a TopPiece exactly; a larger
// count would write past it.
LinkStatus ReadTopPiece(ProgrammerLink& link, std::uint16_t address, std::uint8_t selector, TopPiece& piece) {
  return SpmTransfer(link, SpmOperation::kReadTop, piece.data(), selector, address, 2);
}

// Absence of the chip ends a signature read successfully; link failures do not.
LinkStatus AbsenceIsSuccess(LinkStatus status) { return IsChipAbsence(status) ? LinkStatus::kOk : status; }

// Bits of one mask; 0 means that neither group is proven.
constexpr unsigned kPainterValid = 1;
constexpr unsigned kFighterValid = 2;

// A Top Painter's char area answers the two selectors differently; a Top
// Fighter's double words show different halves.
unsigned ValidTopGroups(const TopPiece& a, const TopPiece& b, const TopPiece& c, const TopPiece& d) {
  // a and c come from the low address, b and d from the high one, each pair through the two
  // selectors. One difference is enough.
  if (a != c || b != d) return kPainterValid;
  // c and d need no test of their own: they equal a and b once this point is reached.
  for (const TopPiece* piece : {&a, &b}) {
    for (std::size_t at = 0; at < piece->size(); at += 4) {
      const std::uint32_t value = GetLe32(&(*piece)[at]);
      // Bytes 34 12 34 12 read as 0x12341234, whose halves agree and prove nothing; 34 12 78 56
      // read as 0x56781234, whose halves differ.
      if ((value & 0xFFFF) != (value >> 16)) return kFighterValid;
    }
  }
  return 0;
}

}  // namespace

LinkStatus ReadUocSignature(ProgrammerLink& link, ChipSignature& signature) {
  if (const LinkStatus s = ReadWordsInto(link, kUocSignatureLow, signature, ChipSignature::kUocGroup, 2);
      s != LinkStatus::kOk) {
    return s;
  }
  return ReadWordsInto(link, kUocSignatureHigh, signature, ChipSignature::kUocGroup + 2, 2);
}

LinkStatus ReadLeaderSignature(ProgrammerLink& link, ChipSignature& signature) {
  return ReadWordsInto(link, kLeaderSignature, signature, ChipSignature::kLeaderGroup, 4);
}

// Collects all pieces in locals and leaves programming mode before it stores a word, so every
// early return, including the one for an absent chip, keeps both Top groups as they were.
LinkStatus ReadTopSignature(ProgrammerLink& link, const SpmPresets& presets, ChipSignature& signature) {
  if (const LinkStatus s = EnterTopPmWithRetry(link, presets); s != LinkStatus::kOk)
    return AbsenceIsSuccess(s);
  TopPiece a{};
  TopPiece b{};
  TopPiece c{};
  TopPiece d{};
  for (auto [piece, address, selector] : {std::tuple{&a, kTopSignatureLow, kTopCodeSelector},
                                          std::tuple{&b, kTopSignatureHigh, kTopCodeSelector},
                                          std::tuple{&c, kTopSignatureLow, kTopCharSelector},
                                          std::tuple{&d, kTopSignatureHigh, kTopCharSelector}}) {
    if (const LinkStatus s = ReadTopPiece(link, address, selector, *piece); s != LinkStatus::kOk) {
      return AbsenceIsSuccess(s);
    }
  }
  unsigned valid = ValidTopGroups(a, b, c, d);
  TopPiece e{};
  // With the Painter proven, e stays zero, and that is harmless: the Fighter bit is then unset and
  // the Fighter group below is not filled.
  if ((valid & kPainterValid) == 0) {
    if (const LinkStatus s = ReadTopPiece(link, kFighterSignature, kTopCodeSelector, e);
        s != LinkStatus::kOk) {
      return AbsenceIsSuccess(s);
    }
    // A second chance to prove the Fighter, by the same comparison of halves that ValidTopGroups
    // makes on a and b.
    if (GetLe16(&e[0]) != GetLe16(&e[2]) || GetLe16(&e[4]) != GetLe16(&e[6])) valid |= kFighterValid;
  }
  if (const LinkStatus s = LeaveTopPm(link); s != LinkStatus::kOk) return s;

  // With neither group proven, both are filled and identification decides.
  if (valid == 0 || (valid & kPainterValid) != 0) {
    const std::size_t g = ChipSignature::kTopPainterGroup;
    // Takes the low half of each of the four double words read through the char selector; the high
    // halves at offsets 2 and 6 are not used.
    signature.words[g] = GetLe16(&c[0]);
    signature.words[g + 1] = GetLe16(&c[4]);
    signature.words[g + 2] = GetLe16(&d[0]);
    signature.words[g + 3] = GetLe16(&d[4]);
  }
  if (valid == 0 || (valid & kFighterValid) != 0) {
    const std::size_t g = ChipSignature::kTopFighterGroup;
    // The order is not that of the bytes: if e holds the words 1, 2, 3, 4, the group becomes 3, 4,
    // 2, 1.
    signature.words[g] = GetLe16(&e[4]);
    signature.words[g + 1] = GetLe16(&e[6]);
    signature.words[g + 2] = GetLe16(&e[2]);
    signature.words[g + 3] = GetLe16(&e[0]);
  }
  return LinkStatus::kOk;
}

// Follows the same plan as ReadTopSignature: the group is written only after both reads and the
// return to idle succeeded. No exit script is run here; SetIdleState alone ends the session.
LinkStatus ReadUoc3Signature(ProgrammerLink& link, const SpmPresets& presets, ChipSignature& signature) {
  if (const LinkStatus s = EnterUoc3PmWithRetry(link, presets); s != LinkStatus::kOk)
    return AbsenceIsSuccess(s);
  Uoc3Piece p{};
  Uoc3Piece q{};
  // One unit of kReadUoc3 is 16 bytes, the size of a Uoc3Piece, so the count must stay 1.
  for (auto [piece, address] : {std::pair{&p, kUoc3SignatureLow}, std::pair{&q, kUoc3SignatureHigh}}) {
    if (const LinkStatus s =
            SpmTransfer(link, SpmOperation::kReadUoc3, piece->data(), kUoc3CharSelector, address, 1);
        s != LinkStatus::kOk) {
      return AbsenceIsSuccess(s);
    }
  }
  if (const LinkStatus s = SetIdleState(link); s != LinkStatus::kOk) return s;
  // The last two words of each piece, each taken high byte first.
  const auto swapped = [](const Uoc3Piece& piece, std::size_t at) {
    // Bytes 12 34 give 0x1234 here, where GetLe16 would give 0x3412.
    return static_cast<std::uint16_t>((piece[at] << 8) | piece[at + 1]);
  };
  const std::size_t g = ChipSignature::kUoc3Group;
  signature.words[g] = swapped(p, 12);
  signature.words[g + 1] = swapped(p, 14);
  signature.words[g + 2] = swapped(q, 12);
  signature.words[g + 3] = swapped(q, 14);
  return LinkStatus::kOk;
}

}  // namespace korvane
