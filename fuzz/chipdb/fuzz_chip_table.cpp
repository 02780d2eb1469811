// Any bytes as a chip table. Identifies two signatures against it: one made of
// the input's first bytes, and one that matches the table's first record, so
// the report path runs as often as the rejecting one.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "chipdb/chipdb.h"
#include "fuzz_console.h"

using namespace korvane;

namespace {

// Exchanges the two bytes, 0x1234 becoming 0x3412. The cast drops the bits that the shift, done in
// int, leaves above 16.
std::uint16_t Swap(std::uint16_t w) { return static_cast<std::uint16_t>((w << 8) | (w >> 8)); }

// Works backwards from a record to signature words that should match it. If the table has no
// record with a nonzero family, the signature is returned as constructed.
ChipSignature MatchingFirstRecord(const ChipDatabase& db) {
  ChipSignature s;
  ChipRecordReader reader(db);
  ChipRecord r;
  for (ChipRecordReader::Line l; (l = reader.Next(r)) != ChipRecordReader::Line::kEnd;) {
    if (l != ChipRecordReader::Line::kRecord || r.family == 0) continue;
    const std::size_t g = SignatureGroupOf(r.family);
    for (std::size_t i = 0; i < 4; ++i) {
      std::uint16_t w = Swap(r.gpf[i]);
      if (r.family == kFamilyTopFighter) {
        // This family's words are laid out differently. The middle two move up by four bits,
        // 0x0123 to 0x1230; the outer two move only their third hex digit, 0x0A5C to 0xA05C.
        w = (i == 1 || i == 2) ? static_cast<std::uint16_t>(r.gpf[i] << 4)
                               : static_cast<std::uint16_t>(((r.gpf[i] & 0x0F00) << 4) | (r.gpf[i] & 0xFF));
      }
      s.words[g + i] = w;
    }
    break;
  }
  return s;
}

// The line rules done the slow way, byte by byte, as a reference for the reader.
std::size_t ReferenceRecordCount(const std::uint8_t* data, std::size_t size, std::uint32_t& fieldSum) {
  std::size_t records = 0;
  for (std::size_t offset = 0; offset < size;) {
    char line[512] = {};
    std::size_t n = 0;
    // A line ends after a zero, LF or CR, which is counted in n, or after 512 bytes. CR LF
    // therefore yields an extra line of one byte, which the length check below drops.
    while (n < 512 && offset < size) {
      const std::uint8_t b = data[offset++];
      line[n++] = static_cast<char>(b);
      if (b == 0 || b == '\n' || b == '\r') break;
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (static_cast<unsigned char>(line[i]) < 0x20) line[i] = ' ';
    }
    // A full 512-byte line loses its last byte here.
    if (n > 511) n = 511;
    std::size_t start = 0;
    while (start < n && line[start] == ' ') ++start;
    // The terminator has become a space and counts, so 19 characters and a newline just pass,
    // while 19 at the very end of the input do not.
    if (n - start < 20) continue;
    ChipRecord r;
    if (ParseChipLine(std::string_view(line + start, n - start), r)) {
      ++records;
      // The sum must take in the same fields as readerSum in the fuzz entry, or the comparison
      // there fails on good tables.
      fieldSum += r.type + r.total + r.code + r.charSize + r.pages + r.p26 + r.gpf[0] + r.gpf[1] + r.gpf[2] +
                  r.gpf[3] + r.basis + static_cast<std::uint32_t>(r.name.size() + r.series.size());
    }
  }
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ChipDatabase db = ChipDatabase::View(std::span<const unsigned char>(data, size));
  FuzzConsole console;

  std::uint32_t referenceSum = 0;
  const std::size_t referenceRecords = ReferenceRecordCount(data, size, referenceSum);
  std::uint32_t readerSum = 0;
  std::size_t readerRecords = 0;
  ChipRecordReader reader(db);
  ChipRecord r;
  for (ChipRecordReader::Line l; (l = reader.Next(r)) != ChipRecordReader::Line::kEnd;) {
    if (l != ChipRecordReader::Line::kRecord) continue;
    ++readerRecords;
    readerSum += r.type + r.total + r.code + r.charSize + r.pages + r.p26 + r.gpf[0] + r.gpf[1] + r.gpf[2] +
                 r.gpf[3] + r.basis + static_cast<std::uint32_t>(r.name.size() + r.series.size());
  }
  // Equal counts alone would miss a record read with wrong fields, so the field sums are compared
  // too.
  if (readerRecords != referenceRecords || readerSum != referenceSum) __builtin_trap();

  ChipSignature fromBytes;
  // The copy is bounded on both sides: a short input fills only the leading words, a long one
  // stops at the end of the array.
  std::memcpy(fromBytes.words.data(), data, std::min(size, sizeof(fromBytes.words)));
  // The last input byte chooses the families, cut down to the known bits; an empty input has no
  // such byte and takes them all.
  const FamilyMask families = size > 0 ? data[size - 1] & kAllFamilies : kAllFamilies;

  ScanResult result;
  for (const ChipSignature& sig : {fromBytes, MatchingFirstRecord(db)}) {
    IdentifySignature(db, sig, kAllFamilies, true, true, console, &result);
    IdentifySignature(db, sig, families, false, true, console, &result);
    IdentifyChip(db, sig, families | kIdentifyPartial | kIdentifyPrint | kIdentifyDetailed, console, &result);
    // The first result word may hold family bits and the many-families flag, nothing else.
    if ((result.words[0] & ~(kAllFamilies | ScanResult::kManyFamilies)) != 0) __builtin_trap();
    // The values are not checked; the calls are made so that the sanitizers watch them on
    // arbitrary signatures.
    BootRegisterValue(sig, kFamilyUoc);
    BootRegisterValue(sig, kFamilyLeader);
  }
  return 0;
}
