#include <cctype>

#include "sim/chip_model.h"

namespace korvane::sim {

namespace {

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::unique_ptr<SimChip> MakeChip(const ChipRecord& record) {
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

bool FindChipRecord(const ChipDatabase& database, std::string_view name, ChipRecord& out) {
  ChipRecordReader reader(database);
  for (ChipRecordReader::Line line; (line = reader.Next(out)) != ChipRecordReader::Line::kEnd;) {
    if (line == ChipRecordReader::Line::kRecord && out.family != 0 && SameName(out.name, name)) return true;
  }
  return false;
}

bool FindFamilyRecord(const ChipDatabase& database, ChipMode family, ChipRecord& out) {
  const FamilyMask mask = FamilyMaskOf(family);
  ChipRecordReader reader(database);
  for (ChipRecordReader::Line line; (line = reader.Next(out)) != ChipRecordReader::Line::kEnd;) {
    if (line == ChipRecordReader::Line::kRecord && out.family == mask) return true;
  }
  return false;
}

std::unique_ptr<SimChip> MakeChipByName(const ChipDatabase& database, std::string_view name) {
  ChipRecord record;
  return FindChipRecord(database, name, record) ? MakeChip(record) : nullptr;
}

std::unique_ptr<SimChip> MakeChipOfFamily(const ChipDatabase& database, ChipMode family) {
  ChipRecord record;
  return FindFamilyRecord(database, family, record) ? MakeChip(record) : nullptr;
}

}  // namespace korvane::sim
