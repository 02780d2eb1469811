#pragma once
// A record of the user's own, made from the words a chip answered with, and
// its line appended to a table file. korvane-cli chips add and import and the
// desktop program's "Add this chip" write through the same code.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "chipdb/chip_database.h"
#include "chipdb/chip_record.h"
#include "core/chip_types.h"
#include "core/status_codes.h"

namespace korvane {

// Printable ASCII without the quote: what every table reader takes as it
// stands, whatever its code page. 1 to kChipNameLimit characters.
bool IsRecordName(std::string_view name);

// The families of the groups whose words are not all alike: the groups a
// record can be made of.
FamilyMask RecordableFamilies(const ChipSignature& signature);

// The first record of the family in the built-in table: its series, type and
// base architecture are what a new record of that family is given. database
// holds the bytes out points into.
bool BuiltInRecordOf(FamilyMask family, ChipDatabase& database, ChipRecord& out);

// The sizes of a new record as the presets of its chip type give them: code
// memory (the total memory of UOC-Leader and UOC-Top Fighter), char memory
// and Teletext (for a type that has the option).
struct RecordSizes {
  std::uint32_t codeSize = 0;
  std::uint32_t charSize = 0;
  bool teletext = false;
};
void SizeRecord(FamilyMask family, const RecordSizes& sizes, ChipRecord& record);

enum class NewRecordStatus : std::uint8_t {
  kMade,
  kNoBase,      // the built-in table has no record of the family
  kWordsAlike,  // the family's group words are all alike: no chip answered there
};

// The line of a new record named name for the chip whose raw signature was
// read, of the family (one mask bit), with the sizes; in line on kMade.
NewRecordStatus MakeUserRecordLine(std::string_view name, FamilyMask family, const ChipSignature& raw,
                                   const RecordSizes& sizes, std::string& line);

// How a table holds a record: not at all by its name, with the same
// signature words (the same chip), or the name with other words.
enum class RecordHeld : std::uint8_t { kNew, kSame, kNameClash };
// The line of a clash, in clash when given.
RecordHeld HeldAs(const ChipDatabase& held, const ChipRecord& record, std::string* clash = nullptr);

enum class AppendResult : std::uint8_t { kWritten, kNameTaken, kNothing, kFileError };

// Under the table's lock: reads the table file (a missing one is empty), lets
// choose pick the lines to add given the table as it is now, and writes it
// whole with them appended, under a new name renamed over the old one.
// kNothing when choose picks none; written holds the file error on kFileError.
AppendResult AppendToTable(const std::filesystem::path& table,
                           const std::function<std::vector<std::string>(const ChipDatabase& now)>& choose,
                           FileError& written);

// One record line; kNameTaken, and nothing written, when the table holds a
// record of that name by the time the lock is held (an add that ran meanwhile).
AppendResult AppendRecordLine(const std::filesystem::path& table, const std::string& name,
                              const std::string& line, FileError& written);

}  // namespace korvane
