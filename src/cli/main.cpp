#include <signal.h>
#include <unistd.h>

#include "cli/cli_main.h"

namespace {

void OnStopSignal(int /*signal*/) { korvane::cli::RequestStop(); }

}  // namespace

int main(int argc, char** argv) {
  // The first Ctrl-C ends the command in an orderly way, as Break does; the
  // handler is reset by it, so a second one ends the program at once.
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  korvane::cli::CliStreams streams;
  streams.in = STDIN_FILENO;
  streams.outIsTerminal = ::isatty(STDOUT_FILENO) == 1;
  streams.errIsTerminal = ::isatty(STDERR_FILENO) == 1;
  streams.inIsTerminal = ::isatty(STDIN_FILENO) == 1;
  return korvane::cli::RunCli(argc, argv, streams);
}
