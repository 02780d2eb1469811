#include <unistd.h>

#include "cli/cli_main.h"
#include "cli/signal_stop.h"
#include "core/translation.h"

int main(int argc, char** argv) {
  korvane::UseOperatorLanguage("korvane-cli");
  korvane::cli::InstallStopSignals();

  korvane::cli::CliStreams streams;
  streams.in = STDIN_FILENO;
  streams.outIsTerminal = ::isatty(STDOUT_FILENO) == 1;
  streams.errIsTerminal = ::isatty(STDERR_FILENO) == 1;
  streams.inIsTerminal = ::isatty(STDIN_FILENO) == 1;
  return korvane::cli::RunCli(argc, argv, streams);
}
