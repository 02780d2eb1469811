#pragma once
// A Read that checks itself: the chosen areas are read a second time and
// compared with the first reading, in the file image, before anything is
// saved. A loose contact or a marginal cell reads differently from one pass
// to the next; a dump taken through one would look sound and be wrong.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/status_codes.h"
#include "core/text_table.h"
#include "engine/area_choice.h"
#include "engine/engine_context.h"

namespace korvane {

// Where one area of a Read lies in the file image, and how its units are
// told when the two readings differ.
struct ReadingArea {
  TextId text{};                   // one difference, filled with address, second and first value
  std::size_t outcomeArea = 0;     // 0 code, 1 char, 2 P26
  std::uint32_t offset = 0;        // of the area's first unit in the file image
  std::uint32_t units = 0;         // in the area
  std::uint32_t unitBytes = 1;     // bytes of a unit, low byte first
  std::uint32_t addressScale = 1;  // shown address per unit
  // Char words of the UOC-group layout keep their high bytes in a plane of
  // their own, from here; 0: a unit's bytes lie together.
  std::uint32_t highPlane = 0;
};

// The areas of a UOC-group layout the choice takes: code, char, P26.
std::vector<ReadingArea> UocGroupReadingAreas(const AreaChoice& choice);
// The one memory of a family that always moves whole (UOC-Leader words,
// UOC-Top Fighter double words): unitBytes bytes a unit, shown by their
// offset in the image, as Verify shows them.
ReadingArea WholeMemoryReadingArea(TextId text, std::uint32_t units, std::uint32_t unitBytes);

// A family's reading of its areas into the file image; a value ends the command.
using AreaReading = std::function<std::optional<LinkStatus>()>;

// Runs reading; when context.checks.readTwice is set, keeps what it read,
// runs it again and compares the two over areas. The differences are listed
// (at most kMismatchLimit lines per area) and all of them counted in
// context.outcome.mismatches, which SaveReadAndComplete then finds: the
// command ends without saving. A value ends the command.
std::optional<LinkStatus> ReadOnceOrTwice(EngineContext& context, const AreaReading& reading,
                                          std::span<const ReadingArea> areas);

// Addresses the two readings differed at, over every area.
std::uint32_t DifferingReadings(const CommandOutcome& outcome);

}  // namespace korvane
