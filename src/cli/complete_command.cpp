#include "cli/complete_command.h"

#include <cstdio>
#include <set>
#include <string>

#include "chipdb/chip_record.h"
#include "chipdb/chip_tables.h"
#include "cli/exit_codes.h"
#include "core/oem_codepage.h"
#include "sim/sim.h"

namespace korvane::cli {

namespace {

// Every record of every table the user has, each name once; a table that
// does not load leaves its records out without a word.
std::string ChipRecordNames() {
  ChipTables tables;
  LoadChipTables(DefaultChipTableFiles(), tables);
  ChipRecordReader reader(tables.database);
  ChipRecord record;
  std::set<std::string> seen;
  std::string out;
  for (;;) {
    const ChipRecordReader::Line line = reader.Next(record);
    if (line == ChipRecordReader::Line::kEnd) break;
    if (line != ChipRecordReader::Line::kRecord) continue;
    std::string name = OemToUtf8(record.name);
    if (seen.insert(name).second) out += name + "\n";
  }
  return out;
}

std::string SimOptionWords() {
  std::string out;
  for (const std::string_view name : sim::SimOptionNames()) out += std::string(name) + "=\n";
  return out;
}

}  // namespace

int RunCompleteCommand(std::string_view what, const CliStreams& streams) {
  const std::string words = what == "chips" ? ChipRecordNames() : SimOptionWords();
  std::fwrite(words.data(), 1, words.size(), streams.out);
  std::fflush(streams.out);
  return ToInt(ExitCode::kCompleted);
}

}  // namespace korvane::cli
