#include "cli/stream_put.h"

#include "cli/terminal_console.h"

namespace korvane::cli {

void Put(std::FILE* stream, std::string_view text) {
  if (text.empty()) return;
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

int Refuse(const CliStreams& streams, ExitCode code, std::string_view message) {
  Put(streams.err, TerminalSafe(message));
  return ToInt(code);
}

}  // namespace korvane::cli
