// Any bytes as a line of the history file, which any program may have
// written to: a line that reads as ours must write back as the same entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "history/history.h"

using namespace korvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const std::optional<HistoryEntry> entry = ParseHistoryLine(line);
  if (!entry) return 0;
  const std::string again = HistoryLine(*entry);
  const std::optional<HistoryEntry> back = ParseHistoryLine(again);
  if (!back || HistoryLine(*back) != again) std::abort();
  return 0;
}
