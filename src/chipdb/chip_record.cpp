#include "chipdb/chip_record.h"

#include <algorithm>
#include <cstring>

#include "core/text_table.h"

namespace korvane {

namespace {

// Id of the "unknown" text; the 24 names follow it in index order.
constexpr unsigned kBaseArchitectureTexts = 20020;

// Widest number a field may spell.
constexpr std::size_t kMaxDigits = 11;

class FieldCursor {
 public:
  explicit FieldCursor(std::string_view line) : p_(line.data()), end_(line.data() + line.size()) {}

  bool Quoted(std::size_t limit, std::string_view& out) {
    if (p_ == end_ || *p_ != '"') return false;
    const char* start = p_ + 1;
    // The closing quote must lie within limit bytes; a longer text fails here.
    const std::size_t span = std::min(static_cast<std::size_t>(end_ - start), limit + 1);
    const void* close = std::memchr(start, '"', span);
    if (close == nullptr) return false;
    const char* q = static_cast<const char*>(close);
    out = std::string_view(start, static_cast<std::size_t>(q - start));
    p_ = q + 1;
    Separator();
    return true;
  }

  bool Number(std::uint32_t& out) {
    const char* first = p_;
    const char* stop = first + std::min(static_cast<std::size_t>(end_ - first), kMaxDigits + 1);
    std::uint64_t value = 0;
    while (p_ != stop && static_cast<unsigned char>(*p_ - '0') <= 9) {
      value = value * 10 + static_cast<unsigned char>(*p_ - '0');
      ++p_;
    }
    const auto digits = static_cast<std::size_t>(p_ - first);
    // More digits than a field may spell, or an eleven-digit value past 32
    // bits, fails the line instead of wrapping into some other size or word.
    if (digits == 0 || digits > kMaxDigits || value > 0xFFFFFFFFU) return false;
    out = static_cast<std::uint32_t>(value);
    Separator();
    return true;
  }

  bool Word(std::uint16_t& out) {
    std::uint32_t value = 0;
    if (!Number(value) || value > 0xFFFF) return false;
    out = static_cast<std::uint16_t>(value);
    return true;
  }

 private:
  void Separator() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t')) ++p_;
    if (p_ != end_ && *p_ == ';') ++p_;
  }

  const char* p_;
  const char* end_;
};

constexpr bool IsLineEnd(unsigned char b) { return b == 0x00 || b == '\n' || b == '\r'; }

// Index of the first byte below 0x20, or n; eight bytes at a time.
std::size_t FirstControlByte(const unsigned char* p, std::size_t n) {
  constexpr std::uint64_t kOnes = 0x0101010101010101U;
  constexpr std::uint64_t kHigh = 0x8080808080808080U;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x;
    std::memcpy(&x, p + i, 8);
    if (((x - kOnes * 0x20) & ~x & kHigh) != 0) break;
  }
  for (; i < n; ++i) {
    if (p[i] < 0x20) return i;
  }
  return n;
}

}  // namespace

FamilyMask ChipFamilyOf(std::uint32_t type, std::string_view series) {
  switch (type) {
    case 1:
    case 5:
      return kFamilyLeader;
    case 2:
    case 3:
      return series.substr(0, 4) == "SAA5" ? kFamilyPainter1 : kFamilyUoc;
    case 4:
      return kFamilyPainter2;
    case 6:
    case 7:
    case 11:
      return kFamilyUoc3;
    case 9:
      return kFamilyTopPainter;
    case 10:
    case 12:
      return kFamilyTopFighter;
    default:
      return 0;
  }
}

std::string_view BaseArchitectureName(std::uint32_t basis) {
  const std::uint32_t slot = basis >= 1 && basis <= kBaseArchitectureCount ? basis : 0;
  return Text(TextId{static_cast<std::uint16_t>(kBaseArchitectureTexts + slot)});
}

bool ParseChipLine(std::string_view line, ChipRecord& out) {
  FieldCursor f(line);
  ChipRecord& r = out;
  if (!f.Quoted(kChipNameLimit, r.name) || !f.Quoted(kChipSeriesLimit, r.series)) return false;
  if (!f.Number(r.type) || r.type < 1 || r.type > 12) return false;
  if (!f.Number(r.total) || !f.Number(r.code) || !f.Number(r.charSize) || !f.Number(r.pages) ||
      !f.Number(r.p26)) {
    return false;
  }
  for (std::uint16_t& w : r.gpf) {
    if (!f.Word(w)) return false;
  }
  // The basis is taken as it stands; the report has a text for indexes it does not know.
  if (!f.Number(r.basis)) return false;
  r.family = ChipFamilyOf(r.type, r.series);
  return true;
}

std::string ChipRecordLine(const ChipRecord& r) {
  std::string line = "\"" + std::string(r.name) + "\";\"" + std::string(r.series) + "\"";
  for (const std::uint32_t n : {r.type, r.total, r.code, r.charSize, r.pages, r.p26})
    line += ";" + std::to_string(n);
  for (const std::uint16_t w : r.gpf) line += ";" + std::to_string(w);
  return line + ";" + std::to_string(r.basis);
}

ChipRecordReader::Line ChipRecordReader::Next(ChipRecord& out) {
  if (offset_ >= text_.size()) return Line::kEnd;
  const unsigned char* src = text_.data() + offset_;
  const std::size_t avail = std::min(kPiece, text_.size() - offset_);

  // A line ends after its 0x00, LF or CR byte, at the end of the text, or
  // after a full piece. Most lines hold no other control byte, and those are
  // parsed where they lie; the others are copied with the bytes made spaces.
  std::size_t i = FirstControlByte(src, avail);
  const char* line = reinterpret_cast<const char*>(src);
  std::size_t consumed = avail;
  std::size_t content = avail;  // bytes before the terminator, if any
  if (i < avail && IsLineEnd(src[i])) {
    consumed = i + 1;
    content = i;
  } else if (i < avail) {
    std::memcpy(line_.data(), src, i);
    while (i < avail) {
      const unsigned char b = src[i++];
      line_[i - 1] = b < 0x20 ? ' ' : static_cast<char>(b);
      if (IsLineEnd(b)) break;
    }
    consumed = i;
    content = i;
    line = line_.data();
  }
  offset_ += consumed;

  // The terminator counts toward the line's length as the space it becomes.
  const std::size_t kept = std::min(consumed, kPiece - 1);
  content = std::min(content, kept);
  std::size_t start = 0;
  while (start < content && line[start] == ' ') ++start;
  // Too short to be a record: this is how empty lines go.
  if (kept - start < 20) return Line::kSkipped;
  return ParseChipLine(std::string_view(line + start, content - start), out) ? Line::kRecord : Line::kSkipped;
}

}  // namespace korvane
