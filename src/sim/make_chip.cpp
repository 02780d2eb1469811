#include <algorithm>
#include <bit>
#include <cctype>
#include <string>

#include "settings/chip_presets.h"
#include "sim/chip_model.h"

namespace korvane::sim {

namespace {

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts matter because toupper is undefined for negative char values.
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string SizeRefusal(const ChipRecord& record, ChipMode mode, std::string_view memory, std::uint32_t size,
                        std::uint32_t limit, std::string_view unit) {
  return "chip-table record '" + std::string(record.name) + "': its " + std::string(memory) + " size " +
         std::to_string(size) + " is above the " + std::to_string(limit) + " " + std::string(unit) + " a " +
         std::string(ChipTypeOf(mode).label) + " chip holds";
}

}  // namespace

std::string RecordRefusal(const ChipRecord& record) {
  // UOC-Leader and UOC-Top Fighter have one memory of a fixed size; the
  // record's sizes are not used for them.
  const FamilyMask sized = kFamilyUoc | kFamilyPainter1 | kFamilyPainter2 | kFamilyUoc3 | kFamilyTopPainter;
  // A family of zero or of several bits has no single mode to look limits up for, so it passes
  // here; the switch in MakeChip then returns null for it.
  if (!std::has_single_bit(record.family) || (record.family & sized) == 0) return {};
  // Modes count from 1 and family bits from 0: mask 0x04 has two trailing zeros and gives mode 3.
  const auto mode = static_cast<ChipMode>(std::countr_zero(record.family) + 1);
  std::uint32_t codeLimit = 0;
  for (const CodeSizeEntry& entry : OfferedCodeSizes(mode)) codeLimit = std::max(codeLimit, entry.bytes);
  std::uint32_t charLimit = 0;
  for (const CharSizeEntry& entry : OfferedCharSizes(mode)) charLimit = std::max(charLimit, entry.words);
  // A size equal to the limit passes. Code is tested first, so a record too large in both memories
  // is reported for code only.
  if (record.code > codeLimit) return SizeRefusal(record, mode, "code", record.code, codeLimit, "bytes");
  if (record.charSize > charLimit)
    return SizeRefusal(record, mode, "char", record.charSize, charLimit, "words");
  return {};
}

std::unique_ptr<SimChip> MakeChip(const ChipRecord& record) {
  if (!RecordRefusal(record).empty()) return nullptr;
  switch (record.family) {
    case kFamilyUoc:
    case kFamilyPainter1:
    case kFamilyPainter2:
      return MakeUocGroupChip(record);
    case kFamilyLeader:
      return MakeLeaderChip(record);
    case kFamilyUoc3:
      return MakeUoc3Chip(record);
    case kFamilyTopPainter:
      return MakeTopPainterChip(record);
    case kFamilyTopFighter:
      return MakeTopFighterChip(record);
    default:
      return nullptr;
  }
}

void FoundRecord::Keep(const ChipRecord& found) {
  name.assign(found.name);
  series.assign(found.series);
  record = found;
  record.name = name;
  record.series = series;
}

bool FindChipRecord(const ChipDatabase& database, std::string_view name, FoundRecord& out) {
  ChipRecordReader reader(database);
  ChipRecord r;
  for (ChipRecordReader::Line line; (line = reader.Next(r)) != ChipRecordReader::Line::kEnd;) {
    if (line == ChipRecordReader::Line::kRecord && r.family != 0 && SameName(r.name, name)) {
      out.Keep(r);
      return true;
    }
  }
  return false;
}

bool FindFamilyRecord(const ChipDatabase& database, ChipMode family, FoundRecord& out) {
  const FamilyMask mask = FamilyMaskOf(family);
  ChipRecordReader reader(database);
  ChipRecord r;
  for (ChipRecordReader::Line line; (line = reader.Next(r)) != ChipRecordReader::Line::kEnd;) {
    if (line == ChipRecordReader::Line::kRecord && r.family == mask) {
      out.Keep(r);
      return true;
    }
  }
  return false;
}

std::unique_ptr<SimChip> MakeChipByName(const ChipDatabase& database, std::string_view name) {
  FoundRecord found;
  return FindChipRecord(database, name, found) ? MakeChip(found.record) : nullptr;
}

std::unique_ptr<SimChip> MakeChipOfFamily(const ChipDatabase& database, ChipMode family) {
  FoundRecord found;
  return FindFamilyRecord(database, family, found) ? MakeChip(found.record) : nullptr;
}

}  // namespace korvane::sim
