// Any bytes as the user's chip table: every line is kept or told, never both,
// and the table the identification sees holds just the lines kept.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "chipdb/chipdb.h"

using namespace korvane;

namespace {

std::size_t Records(const ChipDatabase& db) {
  std::size_t n = 0;
  ChipRecordReader reader(db);
  ChipRecord r;
  for (ChipRecordReader::Line l; (l = reader.Next(r)) != ChipRecordReader::Line::kEnd;) {
    if (l == ChipRecordReader::Line::kRecord) ++n;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::size_t builtIn = [] {
    ChipDatabase db;
    LoadChipDatabase(db);
    return Records(db);
  }();
  const int fd = ::memfd_create("chips", 0);
  if (fd < 0) return 0;
  if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
    ::close(fd);
    return 0;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  ChipTables tables;
  if (LoadChipTables({{ChipTableSource::kUser, path}}, tables) != ChipDbStatus::kOk) std::abort();
  ::close(fd);

  std::size_t lines = 0;
  for (std::size_t i = 0; i < size; ++i) lines += data[i] == '\n' ? 1 : 0;
  if (size > 0 && data[size - 1] != '\n') ++lines;
  std::size_t previous = 0;
  for (const ChipTableNote& note : tables.notes) {
    if (note.line <= previous || note.line > lines) std::abort();
    previous = note.line;
  }
  // Each kept line is one record; the built-in ones come first and stay.
  const std::size_t records = Records(tables.database);
  if (records < builtIn || records - builtIn + tables.notes.size() > lines) std::abort();
  return 0;
}
