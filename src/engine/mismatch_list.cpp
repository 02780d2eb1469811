/*
 * Turns differing bytes into log lines and outcome entries. The two loops walk a block and hand
 * each difference to the list, which counts it, records it and tells them when to stop. The count
 * lives in the list, so blocks checked with the same list share one limit.
 */
#include "engine/mismatch_list.h"

#include "engine/log_line_end.h"

namespace korvane {

// An area number of kOutcomeAreas or more is counted as area 0, so Add uses the stored number
// without checking it again.
MismatchList::MismatchList(EngineContext& context, TextId text, std::size_t outcomeArea, bool freshLine)
    : context_(context),
      text_(text),
      outcomeArea_(outcomeArea < kOutcomeAreas ? outcomeArea : 0),
      freshLine_(freshLine) {}

bool MismatchList::Add(std::uint32_t address, std::uint32_t read, std::uint32_t expected) {
  if (LimitReached()) return true;
  // The first difference starts on a fresh line after the area's log text.
  if (count_ == 0 && freshLine_) context_.console.AppendLog(kLineEnd);
  ++count_;
  ++context_.outcome.mismatches[outcomeArea_];
  context_.outcome.listed.push_back({outcomeArea_, address, read, expected});
  context_.console.AppendLog(FormatText(text_, {address, read, expected}));
  return LimitReached();
}

bool ListByteMismatches(MismatchList& list, std::uint32_t firstAddress, const std::uint8_t* read,
                        const std::uint8_t* expected, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (read[i] != expected[i] &&
        list.Add(firstAddress + static_cast<std::uint32_t>(i), read[i], expected[i])) {
      return true;
    }
  }
  // True also for a matching or empty block when earlier blocks had already filled the list.
  return list.LimitReached();
}

bool ListNotErased(MismatchList& list, std::uint32_t firstAddress, const std::uint8_t* read,
                   std::size_t count, std::uint8_t erased) {
  for (std::size_t i = 0; i < count; ++i) {
    if (read[i] != erased && list.Add(firstAddress + static_cast<std::uint32_t>(i), read[i], erased))
      return true;
  }
  return list.LimitReached();
}

}  // namespace korvane
