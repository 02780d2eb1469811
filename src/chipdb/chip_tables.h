#pragma once
// The chip table a program identifies with: the built-in table (or the one
// file --chipdb names instead of it), then the system's and the user's own
// tables, each read line by line so that one bad line costs only itself.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "chipdb/chip_database.h"

namespace korvane {

enum class ChipTableSource : std::uint8_t {
  kBuiltIn,
  kFile,  // the table named on the command line in place of the built-in one
  kSystem,
  kUser,
};

struct ChipTableFile {
  ChipTableSource source = ChipTableSource::kUser;
  std::filesystem::path path;
};

// Something the operator is told about a table that was read.
struct ChipTableNote {
  std::filesystem::path file;
  std::size_t line = 0;  // 1-based; 0 when the file failed as a whole
  ChipDbStatus status = ChipDbStatus::kOk;
  InputKind kind = InputKind::kRegular;  // what stood at the name, for kNotAFile
};

// The records of every table, in load order, and which table each byte came from.
struct ChipTables {
  ChipDatabase database;
  std::vector<ChipTableNote> notes;

  // The table the record starting at this byte of database belongs to.
  ChipTableSource SourceAt(std::size_t offset) const;

  struct Layer {
    ChipTableSource source;
    std::size_t begin;
  };
  std::vector<Layer> layers;
};

// /etc/korvane/chips.txt and $XDG_CONFIG_HOME/Talvik/Korvane/chips.txt (or
// ~/.config/...), in that order; the user's is left out when neither
// variable names an absolute folder.
std::filesystem::path SystemChipTablePath();
std::filesystem::path UserChipTablePath();
std::vector<ChipTableFile> DefaultChipTableFiles();

// The built-in table, then each of extra. A file that does not exist is no
// table and no note; one that cannot be read, or lines in it that are no
// chip record, become notes and are left out. Only the built-in table can fail.
ChipDbStatus LoadChipTables(const std::vector<ChipTableFile>& extra, ChipTables& out);

// Only the file given, as the table: nothing else is read, and a file that
// fails fails the load.
ChipDbStatus LoadChipTableInstead(const std::filesystem::path& file, ChipTables& out);

// The note without the file name, for the front-end to put after it.
std::string ChipTableNoteText(const ChipTableNote& note);

// True when a record of that name (ASCII letters in any case) is in database.
bool HoldsChipName(const ChipDatabase& database, std::string_view name);

}  // namespace korvane
