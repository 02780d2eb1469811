// What the operator reads about the programmer and about a failed exchange.

#include <algorithm>
#include <array>
#include <string>

#include "link/discovery.h"

namespace korvane {

namespace {

constexpr std::string_view kLineBreak = "\r\n";

}  // namespace

void ShowProgrammerStatus(const ProgrammerLink& link, OperatorConsole& console, bool withLogLine) {
  if (!link.IsOpen()) {
    console.SetStatusBarText(Text<9100>());
    return;
  }
  const std::string version = link.version != 0 ? std::to_string(link.version) : std::string(Text<9103>());
  const std::string line = FormatText<9101>(link.serial, version, link.bufferSize);
  console.SetStatusBarText(line);
  if (withLogLine) {
    console.AppendLog(kLineBreak);
    console.AppendLog(line);
  }
}

TextId LinkStatusMessage(unsigned status) {
  // Indexed by LinkStatus; the last entry answers every code we do not know.
  constexpr std::array<unsigned, 9> kMessages{10150, 10151, 10152, 10153, 10154, 10155, 10156, 10157, 10158};
  static_assert(std::all_of(kMessages.begin(), kMessages.end(), TextExists));
  const unsigned id = status < kMessages.size() - 1 ? kMessages[status] : kMessages.back();
  return TextId{static_cast<std::uint16_t>(id)};
}

TextId LinkStatusMessage(LinkStatus status) { return LinkStatusMessage(static_cast<unsigned>(status)); }

}  // namespace korvane
