#include "chipdb/user_records.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "chipdb/chip_tables.h"
#include "chipdb/signature.h"
#include "core/stop_signal.h"
#include "image/image.h"

namespace korvane {

namespace {

// Two writers at once would each rewrite the table from what they had read,
// and the one renamed last would drop the other's lines: the read and the
// rename are made under a lock on a file beside the table (the table itself is
// replaced, so a lock on it would not hold). Without the lock file the folder
// cannot be written, and the write says so.
class TableLock {
 public:
  explicit TableLock(const std::filesystem::path& table) {
    const std::filesystem::path file = table.string() + ".lock";
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR && RetryAfterInterrupt()) {
    }
  }
  ~TableLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;

 private:
  int fd_ = -1;
};

void PutLineEnd(std::vector<unsigned char>& bytes) {
  bytes.push_back('\r');
  bytes.push_back('\n');
}

}  // namespace

bool IsRecordName(std::string_view name) {
  return !name.empty() && name.size() <= kChipNameLimit &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '"'; });
}

FamilyMask RecordableFamilies(const ChipSignature& signature) {
  constexpr std::pair<std::size_t, FamilyMask> kGroups[] = {
      {ChipSignature::kUocGroup, kFamilyUoc | kFamilyPainter1 | kFamilyPainter2},
      {ChipSignature::kLeaderGroup, kFamilyLeader},
      {ChipSignature::kUoc3Group, kFamilyUoc3},
      {ChipSignature::kTopPainterGroup, kFamilyTopPainter},
      {ChipSignature::kTopFighterGroup, kFamilyTopFighter},
  };
  FamilyMask answered = 0;
  for (const auto& [group, families] : kGroups) {
    const auto* w = signature.words.begin() + group;
    if (!std::all_of(w + 1, w + 4, [&](std::uint16_t x) { return x == w[0]; })) answered |= families;
  }
  return answered;
}

bool BuiltInRecordOf(FamilyMask family, ChipDatabase& database, ChipRecord& out) {
  if (LoadChipDatabase(database) != ChipDbStatus::kOk) return false;
  ChipRecordReader reader(database);
  for (ChipRecordReader::Line line; (line = reader.Next(out)) != ChipRecordReader::Line::kEnd;) {
    if (line == ChipRecordReader::Line::kRecord && out.family == family) return true;
  }
  return false;
}

void SizeRecord(FamilyMask family, const RecordSizes& sizes, ChipRecord& record) {
  if (family == kFamilyLeader || family == kFamilyTopFighter) {
    record.total = sizes.codeSize;
    record.code = std::min(record.code, record.total);
    record.charSize = std::min(record.charSize, record.total - record.code);
    return;
  }
  record.total = sizes.codeSize;
  record.code = sizes.codeSize;
  record.charSize = sizes.charSize;
  record.pages = sizes.teletext ? (record.pages != 0 ? record.pages : 10) : 0;
  record.p26 = sizes.teletext ? 1 : 0;
}

NewRecordStatus MakeUserRecordLine(std::string_view name, FamilyMask family, const ChipSignature& raw,
                                   const RecordSizes& sizes, std::string& line) {
  ChipDatabase builtIn;
  ChipRecord record;
  if (!BuiltInRecordOf(family, builtIn, record)) return NewRecordStatus::kNoBase;
  const ChipSignature words = NormaliseSignature(raw);
  const std::size_t group = SignatureGroupOf(family);
  for (std::size_t i = 0; i < record.gpf.size(); ++i) record.gpf[i] = words.words[group + i];
  if (std::all_of(record.gpf.begin(), record.gpf.end(),
                  [&](std::uint16_t w) { return w == record.gpf[0]; })) {
    return NewRecordStatus::kWordsAlike;
  }
  SizeRecord(family, sizes, record);
  record.name = name;
  line = ChipRecordLine(record);
  return NewRecordStatus::kMade;
}

namespace {

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

RecordHeld HeldAs(const ChipDatabase& held, const ChipRecord& record, std::string* clash) {
  ChipRecordReader reader(held);
  ChipRecord other;
  RecordHeld found = RecordHeld::kNew;
  for (ChipRecordReader::Line line; (line = reader.Next(other)) != ChipRecordReader::Line::kEnd;) {
    if (line != ChipRecordReader::Line::kRecord || !SameNameIgnoringCase(other.name, record.name)) continue;
    if (other.gpf == record.gpf) return RecordHeld::kSame;
    if (found == RecordHeld::kNew && clash != nullptr) *clash = ChipRecordLine(other);
    found = RecordHeld::kNameClash;
  }
  return found;
}

AppendResult AppendToTable(const std::filesystem::path& table,
                           const std::function<std::vector<std::string>(const ChipDatabase& now)>& choose,
                           FileError& written) {
  std::error_code error;
  std::filesystem::create_directories(table.parent_path(), error);
  const TableLock lock(table);
  std::vector<unsigned char> bytes;
  const ChipDbStatus read = ReadChipTableFile(table, bytes);
  written = FileError::kCannotOpen;
  if (read != ChipDbStatus::kOk && read != ChipDbStatus::kCannotOpen) return AppendResult::kFileError;
  if (read == ChipDbStatus::kCannotOpen && FileExists(table)) return AppendResult::kFileError;
  const std::vector<std::string> lines = choose(ChipDatabase::View(bytes));
  if (lines.empty()) {
    written = FileError::kOk;
    return AppendResult::kNothing;
  }
  if (!bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r') PutLineEnd(bytes);
  for (const std::string& line : lines) {
    bytes.insert(bytes.end(), line.begin(), line.end());
    PutLineEnd(bytes);
  }
  written = WriteBinFile(table, bytes.data(), bytes.size());
  return written == FileError::kOk ? AppendResult::kWritten : AppendResult::kFileError;
}

AppendResult AppendRecordLine(const std::filesystem::path& table, const std::string& name,
                              const std::string& line, FileError& written) {
  bool taken = false;
  const AppendResult result = AppendToTable(
      table,
      [&](const ChipDatabase& now) {
        taken = HoldsChipName(now, name);
        return taken ? std::vector<std::string>{} : std::vector<std::string>{line};
      },
      written);
  return taken ? AppendResult::kNameTaken : result;
}

}  // namespace korvane
