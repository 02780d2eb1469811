#include "chipdb/chip_tables.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>

#include "chipdb/chip_record.h"
#include "core/text_table.h"

namespace korvane {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

std::filesystem::path AbsoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read before any thread starts
  if (value == nullptr || *value == '\0') return {};
  std::filesystem::path path(value);
  // A relative folder would make the table depend on where the program was started.
  return path.is_absolute() ? path : std::filesystem::path{};
}

// Any byte up to 0x20 counts as blank, and so does a line with no bytes at all; such lines are
// skipped without a note.
bool IsBlank(std::span<const unsigned char> line) {
  return std::all_of(line.begin(), line.end(), [](unsigned char b) { return b <= 0x20; });
}

// One record and nothing else: a line the reader would cut into pieces, or
// split at a control byte, is not what its writer meant either.
bool IsOneRecord(std::span<const unsigned char> line) {
  ChipRecordReader reader(line);
  ChipRecord record;
  return reader.Next(record) == ChipRecordReader::Line::kRecord &&
         reader.Next(record) == ChipRecordReader::Line::kEnd;
}

void Append(std::vector<unsigned char>& text, std::span<const unsigned char> bytes) {
  text.insert(text.end(), bytes.begin(), bytes.end());
}

void AppendLineEnd(std::vector<unsigned char>& text) {
  text.insert(text.end(), kLineEnd.begin(), kLineEnd.end());
}

// Empty text counts as ended, so no stray line break is put in front of the first line.
bool EndsLine(const std::vector<unsigned char>& text) {
  return text.empty() || text.back() == '\n' || text.back() == '\r' || text.back() == 0;
}

// The good lines of one file, each ended by CR LF; the others become notes.
void AddFile(const ChipTableFile& file, std::span<const unsigned char> bytes,
             std::vector<unsigned char>& text, std::vector<ChipTableNote>& notes) {
  // Counts blank and rejected lines too, so the number in a note is the line's place in the user's
  // file.
  std::size_t number = 0;
  std::size_t start = 0;
  while (start < bytes.size()) {
    ++number;
    std::size_t end = start;
    while (end < bytes.size() && bytes[end] != '\n') ++end;
    std::span<const unsigned char> line = bytes.subspan(start, end - start);
    if (!line.empty() && line.back() == '\r') line = line.first(line.size() - 1);
    // A last line without LF leaves end at the size, which puts start one past it and ends the
    // loop: 10 bytes without LF give end 10 and start 11.
    start = end + 1;
    if (IsBlank(line)) continue;
    if (!IsOneRecord(line)) {
      // The status stays kOk because the non-zero line number alone marks this as a bad line;
      // ChipTableNoteText looks at the number first.
      notes.push_back({file.path, number, ChipDbStatus::kOk});
      continue;
    }
    Append(text, line);
    AppendLineEnd(text);
  }
}

}  // namespace

ChipTableSource ChipTables::SourceAt(std::size_t offset) const {
  ChipTableSource source = ChipTableSource::kBuiltIn;
  // The last layer that begins at or before the offset wins. With layers at 0, 5000 and 5200,
  // offset 5100 belongs to the second. A file without one good line shares its begin with the next
  // layer, and the later of the two is then rightly chosen.
  for (const Layer& layer : layers) {
    if (layer.begin > offset) break;
    source = layer.source;
  }
  return source;
}

std::filesystem::path SystemChipTablePath() { return "/etc/korvane/chips.txt"; }

std::filesystem::path UserChipTablePath() {
  std::filesystem::path base = AbsoluteFromEnvironment("XDG_CONFIG_HOME");
  if (base.empty()) {
    const std::filesystem::path home = AbsoluteFromEnvironment("HOME");
    if (home.empty()) return {};
    base = home / ".config";
  }
  return base / "Talvik" / "Korvane" / "chips.txt";
}

std::vector<ChipTableFile> DefaultChipTableFiles() {
  std::vector<ChipTableFile> files{{ChipTableSource::kSystem, SystemChipTablePath()}};
  if (std::filesystem::path user = UserChipTablePath(); !user.empty()) {
    files.push_back({ChipTableSource::kUser, std::move(user)});
  }
  return files;
}

ChipDbStatus LoadChipTables(const std::vector<ChipTableFile>& extra, ChipTables& out) {
  ChipDatabase builtIn;
  const ChipDbStatus status = LoadChipDatabase(builtIn);
  if (status != ChipDbStatus::kOk) return status;

  ChipTables tables;
  tables.layers.push_back({ChipTableSource::kBuiltIn, 0});
  std::vector<unsigned char> text;
  for (const ChipTableFile& file : extra) {
    std::error_code error;
    // A table nobody has made yet is the usual case, not a fault.
    if (!std::filesystem::exists(file.path, error) && !error) continue;
    std::vector<unsigned char> bytes;
    InputKind kind = InputKind::kRegular;
    if (const ChipDbStatus read = ReadChipTableFile(file.path, bytes, &kind); read != ChipDbStatus::kOk) {
      tables.notes.push_back({file.path, 0, read, kind});
      continue;
    }
    if (text.empty()) {
      Append(text, builtIn.Bytes());
      if (!EndsLine(text)) AppendLineEnd(text);
    }
    tables.layers.push_back({file.source, text.size()});
    AddFile(file, bytes, text, tables.notes);
  }
  // Without a table of the user's the built-in bytes are used where they lie.
  tables.database = text.empty() ? std::move(builtIn) : ChipDatabase::Own(std::move(text));
  out = std::move(tables);
  return ChipDbStatus::kOk;
}

ChipDbStatus LoadChipTableInstead(const std::filesystem::path& file, ChipTables& out) {
  ChipDatabase database;
  const ChipDbStatus status = LoadChipDatabaseFile(file, database);
  if (status != ChipDbStatus::kOk) return status;
  out = ChipTables{};
  out.database = std::move(database);
  out.layers.push_back({ChipTableSource::kFile, 0});
  return ChipDbStatus::kOk;
}

std::string ChipTableNoteText(const ChipTableNote& note) {
  if (note.line != 0) return FormatText<20060>(static_cast<unsigned>(note.line));
  if (note.status == ChipDbStatus::kNotAFile && InputKindMessage(note.kind) != TextId{}) {
    return FormatText<23451>(std::string(Text(InputKindMessage(note.kind))));
  }
  return FormatText<20061>(std::string(ChipDbStatusText(note.status)));
}

bool HoldsChipName(const ChipDatabase& database, std::string_view name) {
  const auto same = [](std::string_view a, std::string_view b) {
    // Both ranges are given with their ends, so a name that is only the beginning of the other
    // does not match.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
      return lower(x) == lower(y);
    });
  };
  ChipRecordReader reader(database);
  ChipRecord record;
  for (ChipRecordReader::Line line; (line = reader.Next(record)) != ChipRecordReader::Line::kEnd;) {
    // Lines the reader does not take for a record are passed over, not treated as the end.
    if (line == ChipRecordReader::Line::kRecord && same(record.name, name)) return true;
  }
  return false;
}

}  // namespace korvane
