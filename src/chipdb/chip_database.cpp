#include "chipdb/chip_database.h"

#include <algorithm>
#include <utility>

#include "chipdb/chip_record.h"
#include "core/text_table.h"

extern const unsigned char korvane_chip_table[];
extern const std::size_t korvane_chip_table_size;

namespace korvane {

namespace {

// Stops at the first line that parses, so a good table costs little here; only a text without
// records is walked to its end.
bool HoldsRecord(std::span<const unsigned char> text) {
  ChipRecordReader reader(text);
  ChipRecord record;
  for (;;) {
    switch (reader.Next(record)) {
      case ChipRecordReader::Line::kRecord:
        return true;
      case ChipRecordReader::Line::kEnd:
        return false;
      case ChipRecordReader::Line::kSkipped:
        break;
    }
  }
}

ChipDbStatus Check(std::span<const unsigned char> text) {
  if (text.empty()) return ChipDbStatus::kEmpty;
  if (text.size() > kMaxChipTableBytes) return ChipDbStatus::kTooLarge;
  // A table with no record at all is the wrong file, not an empty chip list:
  // every identification against it would quietly find nothing.
  if (!HoldsRecord(text)) return ChipDbStatus::kNoRecords;
  return ChipDbStatus::kOk;
}

}  // namespace

ChipDatabase ChipDatabase::View(std::span<const unsigned char> text) {
  ChipDatabase db;
  db.external_ = text.data();
  db.externalSize_ = text.size();
  // Bytes() picks the source by whether external_ is null, so a null view falls back to the empty
  // owned_ and its size must agree.
  if (db.external_ == nullptr) db.externalSize_ = 0;
  return db;
}

ChipDatabase ChipDatabase::Copy(std::span<const unsigned char> text) {
  ChipDatabase db;
  db.owned_.assign(text.begin(), text.end());
  return db;
}

ChipDatabase ChipDatabase::Own(std::vector<unsigned char>&& text) {
  ChipDatabase db;
  db.owned_ = std::move(text);
  return db;
}

ChipDatabase ChipDatabase::Copy(std::string_view text) {
  return Copy(
      std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

ChipDbStatus LoadChipDatabase(ChipDatabase& out) {
  const std::span<const unsigned char> text(korvane_chip_table, korvane_chip_table_size);
  const ChipDbStatus status = Check(text);
  if (status == ChipDbStatus::kOk) out = ChipDatabase::View(text);
  return status;
}

ChipDbStatus ReadChipTableFile(const std::filesystem::path& path, std::vector<unsigned char>& out,
                               InputKind* kind) {
  const InputReadResult read = ReadInputFile(path, kMaxChipTableBytes, out);
  if (kind != nullptr) *kind = read.kind;
  switch (read.status) {
    case InputRead::kOk:
      return ChipDbStatus::kOk;
    case InputRead::kRefused:
      return ChipDbStatus::kNotAFile;
    case InputRead::kTooLarge:
      return ChipDbStatus::kTooLarge;
    case InputRead::kCannotRead:
      return ChipDbStatus::kCannotRead;
    case InputRead::kMissing:
    case InputRead::kCannotOpen:
      break;
  }
  return ChipDbStatus::kCannotOpen;
}

ChipDbStatus LoadChipDatabaseFile(const std::filesystem::path& path, ChipDatabase& out) {
  std::vector<unsigned char> bytes;
  if (const ChipDbStatus read = ReadChipTableFile(path, bytes); read != ChipDbStatus::kOk) return read;
  const ChipDbStatus status = Check(bytes);
  if (status != ChipDbStatus::kOk) return status;
  // The check only borrowed the bytes, so they can be moved now without copying the table.
  out = ChipDatabase::Own(std::move(bytes));
  return ChipDbStatus::kOk;
}

std::string_view ChipDbStatusText(ChipDbStatus status) {
  switch (status) {
    case ChipDbStatus::kOk:
      return {};
    case ChipDbStatus::kCannotOpen:
      return Text<20050>();
    case ChipDbStatus::kCannotRead:
      return Text<20051>();
    case ChipDbStatus::kEmpty:
      return Text<20052>();
    case ChipDbStatus::kTooLarge:
      return Text<20053>();
    case ChipDbStatus::kNoRecords:
      return Text<20054>();
    case ChipDbStatus::kNotAFile:
      return Text<23450>();
  }
  return {};
}

}  // namespace korvane
