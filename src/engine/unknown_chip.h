#pragma once
// What both front-ends tell the operator about a chip that answered the
// signature scan but matched no record: its words as a record would hold
// them, and the family a new record of it would take.

#include <string>
#include <vector>

#include "core/chip_types.h"
#include "engine/command_outcome.h"

namespace korvane {

// One line per group that answered, in scan order and without a line end:
// the group, its normalised GPF0..GPF3 words in hex as the identification
// report spells them, and the same words as a record's decimal fields.
std::vector<std::string> AnsweredWordsLines(const ChipSignature& raw);

// The family of the first group that answered, the UOC group's as UOC / UOC+
// (its words do not tell Painter-I and Painter-II from it); 0 for none.
FamilyMask FirstAnsweredFamily(const ChipSignature& raw);

// The lines the desktop program's log adds after a command that matched no
// record: what to check in an empty socket, or the unknown chip's words and
// the ways on. Empty for any other outcome.
std::string NoMatchLogText(const CommandOutcome& outcome);

}  // namespace korvane
