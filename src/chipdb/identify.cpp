/*
 * Compares a signature with the records of the chip table, gathers the matches in a ScanResult
 * and, when asked, prints a report. IdentifyChip brings the words into the table's spelling once,
 * then walks the table, merging and printing each match as it is met. IdentifySignature runs it
 * twice: the silent first pass only decides whether the second, reporting pass may accept partial
 * matches.
 */
#include "chipdb/identify.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "chipdb/boot_register.h"
#include "chipdb/chip_record.h"
#include "chipdb/signature.h"
#include "core/oem_codepage.h"
#include "core/text_table.h"

namespace korvane {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kFullStop = ".";

// Result words of a family's code, char and P26 (or, for the two families
// with one memory, of its total memory in the first).
struct ResultSlots {
  std::size_t first;
  bool totalOnly;
};

// Word 0 of the result is the family mask, and each family has words of its own after it, so
// matches of different families do not overwrite each other: 1-3, 4-6, 7-9, 10, 11-13, 14 and, for
// the default, 15-17.
ResultSlots SlotsOf(FamilyMask family) {
  switch (family) {
    case kFamilyUoc:
      return {1, false};
    case kFamilyPainter1:
      return {4, false};
    case kFamilyPainter2:
      return {7, false};
    case kFamilyLeader:
      return {10, true};
    case kFamilyUoc3:
      return {11, false};
    case kFamilyTopFighter:
      return {14, true};
    default:
      return {15, false};
  }
}

void Merge(const ChipRecord& r, ScanResult& result) {
  const ResultSlots s = SlotsOf(r.family);
  auto& w = result.words;
  w[0] |= r.family;
  if (s.totalOnly) {
    w[s.first] = std::max(w[s.first], r.total);
    return;
  }
  // Several matching records leave the largest of each size. Codes 64 and 128 with chars 32 and 16
  // give 128 and 32, a pair that neither record has.
  w[s.first] = std::max(w[s.first], r.code);
  w[s.first + 1] = std::max(w[s.first + 1], r.charSize);
  w[s.first + 2] |= r.p26;
}

void PrintSignatureLine(OperatorConsole& console, FamilyMask family, const ChipSignature& n) {
  const std::size_t g = SignatureGroupOf(family);
  const auto& w = n.words;
  switch (family) {
    case kFamilyUoc:
      console.AppendLog(FormatText<10217>(w[g], w[g + 1], w[g + 2], w[g + 3]));
      break;
    case kFamilyPainter1:
      console.AppendLog(FormatText<10218>(w[g], w[g + 1], w[g + 2], w[g + 3]));
      break;
    case kFamilyPainter2:
      console.AppendLog(FormatText<10219>(w[g], w[g + 1], w[g + 2], w[g + 3]));
      break;
    case kFamilyLeader:
      console.AppendLog(FormatText<10220>(w[g], w[g + 1], w[g + 2], w[g + 3]));
      break;
    case kFamilyUoc3:
      console.AppendLog(FormatText<10221>(w[g], w[g + 1], w[g + 2], w[g + 3]));
      break;
    case kFamilyTopPainter:
      console.AppendLog(FormatText<10222>(w[g], w[g + 1], w[g + 2], w[g + 3]));
      break;
    default:
      console.AppendLog(FormatText<10223>(w[g], w[g + 1], w[g + 2], w[g + 3]));
      break;
  }
}

void PrintDetailedRecord(OperatorConsole& console, const ChipRecord& r) {
  console.AppendLog(FormatText<10101>(OemToUtf8(r.name)));
  if (r.pages != 0) console.AppendLog(FormatText<10102>(r.pages));
  if (r.family == kFamilyLeader || r.family == kFamilyTopFighter) {
    console.AppendLog(FormatText<10106>(r.total, r.code, r.charSize));
  } else {
    console.AppendLog(FormatText<10103>(r.code, r.charSize));
    if (r.p26 == 0) console.AppendLog(Text<10105>());
  }
  console.AppendLog(FormatText<10109>(BaseArchitectureName(r.basis)));
  console.AppendLog(kLineEnd);
}

void PrintBootRegister(OperatorConsole& console, const ChipSignature& signature, FamilyMask families) {
  // The mask is compared as a whole, so matches from more than one family print no boot register.
  if (families != kFamilyUoc && families != kFamilyLeader) return;
  const std::uint8_t boot = BootRegisterValue(signature, families);
  if (boot == 0) return;
  console.AppendLog(FormatText<10110>(boot));
  console.AppendLog(Text<10111>());
  console.AppendLog(ChipFeaturesText(boot));
  console.AppendLog(kLineEnd);
  console.AppendLog(kLineEnd);
}

}  // namespace

void IdentifyChip(const ChipDatabase& database, const ChipSignature& signature, std::uint32_t flags,
                  OperatorConsole& console, ScanResult* result, std::vector<std::string>* names) {
  const ChipSignature n = NormaliseSignature(signature);
  const FamilyMask wanted = flags & kAllFamilies;
  const bool print = (flags & kIdentifyPrint) != 0;
  const bool detailed = (flags & kIdentifyDetailed) != 0;
  const bool partial = (flags & kIdentifyPartial) != 0;

  ScanResult found;
  std::vector<std::string> matched;
  std::uint32_t count = 0;
  ChipRecordReader reader(database);
  ChipRecord r;
  for (ChipRecordReader::Line line; (line = reader.Next(r)) != ChipRecordReader::Line::kEnd;) {
    // Lines that are no record and records of families not asked for are passed over before their
    // words are compared.
    if (line != ChipRecordReader::Line::kRecord || (r.family & wanted) == 0) continue;
    const std::size_t g = SignatureGroupOf(r.family);
    const auto& w = n.words;
    if (r.gpf[0] != w[g] || r.gpf[1] != w[g + 1]) continue;
    // GPF0 and GPF1 have to agree in any case. A full match needs the third word as well, and the
    // fourth only for UOC-III; in the other families a different fourth word does not matter.
    const bool full = r.gpf[2] == w[g + 2] && (r.family != kFamilyUoc3 || r.gpf[3] == w[g + 3]);
    if (!full && !partial) continue;

    Merge(r, found);
    if (names != nullptr) matched.push_back(OemToUtf8(r.name));
    ++count;
    if (!print) continue;
    if (detailed) {
      // The heading shows the signature in the group of the first match's family; later matches do
      // not repeat it.
      if (count == 1) {
        PrintSignatureLine(console, r.family, n);
        console.AppendLog(Text<10100>());
      }
      PrintDetailedRecord(console, r);
    } else {
      // The separator goes in front of each name but the first, so the loop need not know which
      // match is the last; the full stop after the loop closes the list.
      if (count > 1) console.AppendLog(Text<10112>());
      console.AppendLog(OemToUtf8(r.name));
    }
  }

  if (print) {
    if (count == 0) {
      console.AppendLog(Text<10114>());
      if (detailed) {
        console.AppendLog(kLineEnd);
        console.AppendLog(kLineEnd);
      }
    } else if (!detailed) {
      console.AppendLog(kFullStop);
    } else {
      console.AppendLog(kLineEnd);
      // The signature goes on as the caller gave it, not in the normalised form used for matching.
      PrintBootRegister(console, signature, found.Families());
    }
  }

  const FamilyMask families = found.Families();
  // Taking 1 away and masking clears the lowest set bit, so something is left only with two or
  // more families: 5 & 4 is 4, while 4 & 3 is 0. No family at all also gives 0.
  if ((families & (families - 1)) != 0) found.words[0] |= ScanResult::kManyFamilies;
  // Both outputs are replaced even when nothing matched, so nothing from an earlier call stays in
  // them.
  if (result != nullptr) *result = found;
  if (names != nullptr) *names = std::move(matched);
}

void IdentifySignature(const ChipDatabase& database, const ChipSignature& signature, FamilyMask families,
                       bool detailed, bool print, OperatorConsole& console, ScanResult* result,
                       std::vector<std::string>* names) {
  ScanResult first;
  // Neither the print nor the partial flag is passed here, so this pass writes nothing and accepts
  // full matches only.
  IdentifyChip(database, signature, families & kAllFamilies, console, &first);

  std::uint32_t flags = families & kAllFamilies;
  if (detailed) flags |= kIdentifyDetailed;
  if (print) flags |= kIdentifyPrint;
  // A chip whose GPF2 the table does not know may still be a known type by its
  // first two words; that second look leaves Painter-I out.
  if (first.Families() == 0) flags = (flags & ~kFamilyPainter1) | kIdentifyPartial;
  // After a full match this repeats the same search, now with the report and the caller's outputs.
  IdentifyChip(database, signature, flags, console, result, names);
}

}  // namespace korvane
