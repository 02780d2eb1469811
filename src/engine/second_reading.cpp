/*
 * Runs an area reading once or twice and, after two, logs where they disagree. ReadOnceOrTwice
 * copies the file image before the repeat, then CompareReadings walks the areas the caller
 * described and adds to the outcome's mismatch counts. DifferingReadings sums those counts for the
 * code that ends the command. The area descriptions must match the layout the reading leaves in
 * the file image, since UnitAt takes its offsets from them.
 */
#include "engine/second_reading.h"

#include <numeric>

#include "engine/image_loading.h"
#include "engine/mismatch_list.h"

namespace korvane {

namespace {

constexpr TextId kCodeDifference{22473};
constexpr TextId kCharDifference{22474};
constexpr TextId kP26Difference{22475};

// A highPlane of 0 means there is no second plane, so a high plane cannot start at offset 0.
// Without one, the bytes of a unit are joined lowest first: 0x34, 0x12 with unitBytes 2 gives
// 0x1234.
std::uint32_t UnitAt(const std::uint8_t* image, const ReadingArea& area, std::uint32_t index) {
  if (area.highPlane != 0) {
    return image[area.offset + index] | std::uint32_t{image[area.highPlane + index]} << 8;
  }
  const std::size_t at = area.offset + std::size_t{index} * area.unitBytes;
  std::uint32_t value = 0;
  for (std::uint32_t b = area.unitBytes; b-- > 0;) value = value << 8 | image[at + b];
  return value;
}

// The second reading is a pass of its own over the same areas.
void BeginSecondReading(EngineContext& context) {
  context.step.area = 0;
  context.step.passBytes = 0;
  context.console.AppendLog(Text<22470>());
}

void CompareReadings(EngineContext& context, const std::vector<std::uint8_t>& first,
                     std::span<const ReadingArea> areas) {
  context.console.SetStatusText(Text<22471>());
  context.console.AppendLog(Text<22472>());
  const std::uint8_t* second = context.fileImage.data();
  std::uint32_t total = 0;
  for (const ReadingArea& area : areas) {
    // One line of differences under the comparison, whichever area they are in.
    MismatchList list(context, area.text, area.outcomeArea, total == 0);
    // Counts past the limit, while Add raises the outcome by five at most. With 12 differences Add
    // accounts for 5 and the sum after the loop adds the other 7.
    std::uint32_t count = 0;
    for (std::uint32_t i = 0; i < area.units; ++i) {
      const std::uint32_t was = UnitAt(first.data(), area, i);
      const std::uint32_t now = UnitAt(second, area, i);
      if (was == now) continue;
      ++count;
      list.Add(i * area.addressScale, now, was);
    }
    // The list stops at its limit; the count goes on, so that the outcome
    // says how many addresses read unreliably.
    context.outcome.mismatches[area.outcomeArea] += count - list.count();
    total += count;
  }
  if (total == 0) context.console.AppendLog(Text<9152>());
}

}  // namespace

std::vector<ReadingArea> UocGroupReadingAreas(const AreaChoice& choice) {
  std::vector<ReadingArea> areas;
  if (choice.takes[AreaChoice::kCode]) {
    areas.push_back({.text = kCodeDifference, .outcomeArea = AreaChoice::kCode, .units = choice.codeSize});
  }
  if (choice.takes[AreaChoice::kChar]) {
    areas.push_back({.text = kCharDifference,
                     .outcomeArea = AreaChoice::kChar,
                     .offset = kCharLowPlane,
                     .units = choice.charSize,
                     .highPlane = kCharHighPlane});
  }
  if (choice.takes[AreaChoice::kP26]) {
    areas.push_back(
        {.text = kP26Difference, .outcomeArea = AreaChoice::kP26, .offset = kP26Plane, .units = kP26Size});
  }
  return areas;
}

// Scaling by unitBytes makes the listed addresses byte addresses: unit 3 of a 2-byte memory is
// shown at 6.
ReadingArea WholeMemoryReadingArea(TextId text, std::uint32_t units, std::uint32_t unitBytes) {
  return {.text = text, .units = units, .unitBytes = unitBytes, .addressScale = unitBytes};
}

std::optional<LinkStatus> ReadOnceOrTwice(EngineContext& context, const AreaReading& reading,
                                          std::span<const ReadingArea> areas) {
  if (auto end = reading()) return end;
  if (!context.checks.readTwice) return std::nullopt;
  const std::vector<std::uint8_t> first = context.fileImage;
  BeginSecondReading(context);
  if (auto end = reading()) return end;
  CompareReadings(context, first, areas);
  // Reached only when both readings ran through; an early end of either returns before the
  // comparison and leaves this flag untouched.
  context.outcome.readTwice = true;
  return std::nullopt;
}

std::uint32_t DifferingReadings(const CommandOutcome& outcome) {
  return std::accumulate(outcome.mismatches.begin(), outcome.mismatches.end(), std::uint32_t{0});
}

}  // namespace korvane
