// Intel HEX reading. The text is parsed in place from one buffer; each record's
// bytes are decoded into a small scratch buffer and reach the destination only
// once the whole record has passed its checks, so a failed read leaves exactly
// the records accepted before it.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "image/file_descriptor.h"
#include "image/hex_digits.h"
#include "image/image.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvane {
namespace {

using hex_digits::kNibble;
using hex_digits::kNotDigit;

// Record bytes a line of the program's own 520-character limit can hold, with
// room for the block decoder's overrun; longer limits get a buffer from the heap.
constexpr std::size_t kRecordSlack = 16;
constexpr std::size_t kInlineRecordBytes = 520 / 2 + 1 + kRecordSlack;

bool IsLineEnd(unsigned char c) { return c == '\r' || c == '\n'; }

// First CR or LF in [p, limit), or limit.
const unsigned char* FindLineEnd(const unsigned char* p, const unsigned char* limit) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  while (limit - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < limit && !IsLineEnd(*p)) ++p;
  return p;
}

// The leading run of hexadecimal digits of [s, limit): its length, its
// complete pairs decoded into out (which may be written up to kRecordSlack
// bytes further) and the sum of those bytes.
struct DigitRun {
  std::size_t digits;
  unsigned sum;
};

DigitRun DecodeRun(const unsigned char* s, const unsigned char* limit, std::uint8_t* out) {
  const unsigned char* p = s;
  unsigned sum = 0;
#if defined(__SSE2__)
  // Sixteen characters at a time: classify, convert, pair and sum without a
  // branch per character; the first non-digit ends the run.
  const __m128i zero = _mm_setzero_si128();
  __m128i sums = zero;
  while (limit - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i decimal = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const __m128i isDecimal = _mm_cmpeq_epi8(_mm_min_epu8(decimal, _mm_set1_epi8(9)), decimal);
    // OR 0x20 folds 'A'..'F' onto 'a'..'f' and moves nothing else there.
    const __m128i letter = _mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
    const __m128i nibbles = _mm_or_si128(_mm_and_si128(isDecimal, decimal),
                                         _mm_and_si128(isLetter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
    // Each 16-bit lane holds a pair, its first (high) digit in the low byte.
    const __m128i pairs = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(nibbles, _mm_set1_epi16(0x00FF)), 4),
                                       _mm_srli_epi16(nibbles, 8));
    const __m128i bytes = _mm_packus_epi16(pairs, zero);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
    const unsigned digitMask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(isDecimal, isLetter)));
    if (digitMask != 0xFFFF) {
      const auto inBlock = static_cast<std::size_t>(__builtin_ctz(~digitMask));
      for (std::size_t i = 0; i < inBlock / 2; ++i) sum += out[i];
      const __m128i total = _mm_add_epi64(sums, _mm_srli_si128(sums, 8));
      sum += static_cast<unsigned>(_mm_cvtsi128_si32(total));
      return {static_cast<std::size_t>(p - s) + inBlock, sum};
    }
    sums = _mm_add_epi64(sums, _mm_sad_epu8(bytes, zero));
    p += 16;
    out += 8;
  }
  const __m128i total = _mm_add_epi64(sums, _mm_srli_si128(sums, 8));
  sum = static_cast<unsigned>(_mm_cvtsi128_si32(total));
#endif
  while (limit - p >= 2) {
    const std::uint8_t high = kNibble[p[0]];
    const std::uint8_t low = kNibble[p[1]];
    if (((high | low) & kNotDigit) != 0) {
      if (high != kNotDigit) ++p;
      return {static_cast<std::size_t>(p - s), sum};
    }
    const auto byte = static_cast<std::uint8_t>((high << 4) | low);
    *out++ = byte;
    sum += byte;
    p += 2;
  }
  if (p < limit && kNibble[*p] != kNotDigit) ++p;
  return {static_cast<std::size_t>(p - s), sum};
}

// Reads the data bytes of an address record as one big-endian number.
std::uint64_t BigEndianValue(const std::uint8_t* bytes, std::size_t count) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

class HexParser {
 public:
  HexParser(std::string_view text, std::uint8_t* dest, std::uint32_t capacity, ProgressSink* progress,
            const HexReadOptions& options, std::uint8_t* record)
      : begin_(reinterpret_cast<const unsigned char*>(text.data())),
        end_(begin_ + text.size()),
        dest_(dest),
        capacity_(capacity),
        progress_(progress),
        options_(options),
        record_(record) {}

  FileError Run() {
    const unsigned char* pos = begin_;
    while (pos < end_) {
      const std::size_t remaining = static_cast<std::size_t>(end_ - pos);
      // Looking one character past the limit is enough to know a line is too long.
      const unsigned char* limit =
          remaining > options_.maxLineLength ? pos + options_.maxLineLength + 1 : end_;
      // A record line is decoded while its end is looked for; the run of
      // digits usually reaches the line end.
      DigitRun run{0, 0};
      const unsigned char* lineEnd;
      if (*pos == ':') {
        run = DecodeRun(pos + 1, limit, record_);
        lineEnd = pos + 1 + run.digits;
        if (lineEnd < limit && !IsLineEnd(*lineEnd)) lineEnd = FindLineEnd(lineEnd, limit);
      } else {
        lineEnd = FindLineEnd(pos, limit);
      }
      const auto length = static_cast<std::size_t>(lineEnd - pos);
      if (length > options_.maxLineLength) {
        // The line at fault is reported by its own number, although it was never counted.
        lines_ += 1;
        return FileError::kLongRecord;
      }
      const unsigned char* line = pos;
      pos = lineEnd < end_ ? lineEnd + 1 : lineEnd;
      if (length == 0) continue;
      lines_ += 1;
      if (length <= 10 || line[0] != ':') continue;

      bool finished = false;
      const FileError result = Record(line + 1, run, static_cast<std::size_t>(pos - begin_), finished);
      if (result != FileError::kOk) return result;
      if (finished) return FileError::kOk;
    }
    // A text without its end record is taken for a truncated file, never for a whole image.
    return FileError::kUnexpectedEnd;
  }

  std::uint32_t lines() const { return lines_; }
  std::uint32_t lowest() const { return lowest_; }
  std::uint32_t highest() const { return highest_; }

 private:
  // One record: digits is the text after the ':', run its decoded digits.
  FileError Record(const unsigned char* digits, const DigitRun& run, std::size_t consumed, bool& finished) {
    if (run.digits < 10) return FileError::kShortRecord;
    std::size_t n = run.digits / 2;
    unsigned sum = run.sum;
    if (run.digits % 2 != 0) {
      if (!options_.oddDigitsAllowed) return FileError::kInvalidSymbol;
      record_[n] = kNibble[digits[run.digits - 1]];
      sum += record_[n];
      n += 1;
    }
    if ((sum & 0xFF) != 0) return FileError::kBadChecksum;
    if (record_[0] != static_cast<std::uint8_t>(n - 5)) return FileError::kBadRecordLength;

    const std::uint32_t address = (static_cast<std::uint32_t>(record_[1]) << 8) | record_[2];
    const std::uint8_t type = record_[3];
    const std::uint8_t* data = record_ + 4;
    const std::size_t count = n - 5;
    switch (type) {
      case 0: {
        if (count == 0) return FileError::kOk;
        const std::uint64_t start = static_cast<std::uint64_t>(base_) + address;
        if (start + count > capacity_) return FileError::kBufferTooSmall;
        std::memcpy(dest_ + start, data, count);
        lowest_ = std::min(lowest_, static_cast<std::uint32_t>(start));
        const auto last = static_cast<std::uint32_t>(start + count - 1);
        highest_ = highest_ == kNoAddress ? last : std::max(highest_, last);
        return FileError::kOk;
      }
      case 1:
        if (progress_ != nullptr) progress_->SetProgress(100, 100);
        finished = true;
        return FileError::kOk;
      case 2:
        if (count > 8) return FileError::kBufferTooSmall;
        if (count > 0) base_ = static_cast<std::uint32_t>(BigEndianValue(data, count)) * 16U;
        break;
      case 3:
      case 5:
        if (count > 8) return FileError::kBufferTooSmall;
        break;
      case 4:
        if (count > 4) return FileError::kBufferTooSmall;
        if (count > 0) base_ = static_cast<std::uint32_t>(BigEndianValue(data, count) & 0xFFFF) << 16;
        break;
      default:
        return FileError::kOk;
    }
    if (progress_ != nullptr) {
      const auto size = static_cast<std::uint64_t>(end_ - begin_);
      progress_->SetProgress(static_cast<std::uint32_t>(99 * static_cast<std::uint64_t>(consumed) / size),
                             100);
    }
    return FileError::kOk;
  }

  const unsigned char* begin_;
  const unsigned char* end_;
  std::uint8_t* dest_;
  std::uint32_t capacity_;
  ProgressSink* progress_;
  const HexReadOptions& options_;
  std::uint8_t* record_;
  std::uint32_t lines_ = 0;
  std::uint32_t base_ = 0;
  std::uint32_t lowest_ = kNoAddress;
  std::uint32_t highest_ = kNoAddress;
};

void FillErased(std::uint8_t* dest, std::uint32_t capacity) {
  if (capacity != 0) std::memset(dest, 0xFF, capacity);
}

// Parses a text whose destination has been filled and whose progress has started.
FileError ParseFilled(std::string_view text, std::uint8_t* dest, std::uint32_t& length, std::uint32_t* lowest,
                      std::uint32_t* highest, ProgressSink* progress, const HexReadOptions& options) {
  std::uint8_t inlineRecord[kInlineRecordBytes];
  std::unique_ptr<std::uint8_t[]> heapRecord;
  std::uint8_t* record = inlineRecord;
  // No line can be longer than the text, which bounds a very generous limit.
  const std::size_t longest = std::min(options.maxLineLength, text.size());
  const std::size_t recordBytes = longest / 2 + 1 + kRecordSlack;
  if (recordBytes > kInlineRecordBytes) {
    heapRecord.reset(new (std::nothrow) std::uint8_t[recordBytes]);
    if (!heapRecord) {
      length = 0;
      return FileError::kNoMemory;
    }
    record = heapRecord.get();
  }

  HexParser parser(text, dest, length, progress, options, record);
  const FileError result = parser.Run();
  if (result != FileError::kOk) {
    length = parser.lines();
    return result;
  }
  length = parser.highest() == kNoAddress ? 0 : parser.highest() + 1;
  if (lowest != nullptr) *lowest = parser.lowest();
  if (highest != nullptr) *highest = parser.highest();
  return FileError::kOk;
}

}  // namespace

FileError ParseHexImage(std::string_view text, std::uint8_t* dest, std::uint32_t& length,
                        std::uint32_t* lowest, std::uint32_t* highest, ProgressSink* progress,
                        const HexReadOptions& options) {
  FillErased(dest, length);
  if (progress != nullptr) progress->SetProgress(0, 100);
  return ParseFilled(text, dest, length, lowest, highest, progress, options);
}

FileError ReadHexImage(const std::filesystem::path& file, std::uint8_t* dest, std::uint32_t& length,
                       std::uint32_t* lowest, std::uint32_t* highest, ProgressSink* progress,
                       const HexReadOptions& options) {
  FillErased(dest, length);
  FileError failure = FileError::kOk;
  FileDescriptor fd = FileDescriptor::OpenForReading(file, &failure);
  if (!fd.valid()) {
    length = 0;
    return failure;
  }
  std::size_t size = 0;
  if (!fd.Size(size)) {
    length = 0;
    return FileError::kCannotRead;
  }
  if (progress != nullptr) progress->SetProgress(0, 100);
  std::unique_ptr<char[]> text(new (std::nothrow) char[size == 0 ? 1 : size]);
  if (!text) {
    length = 0;
    return FileError::kNoMemory;
  }
  if (!fd.ReadAll(text.get(), size)) {
    length = 0;
    return FileError::kCannotRead;
  }
  fd.Close();
  return ParseFilled(std::string_view(text.get(), size), dest, length, lowest, highest, progress, options);
}

}  // namespace korvane
