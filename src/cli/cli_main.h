#pragma once
// korvane-cli as a function, so tests can run it in-process on streams of
// their own.

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "cli/exit_codes.h"

#include "core/diagnostic_log.h"

namespace korvane::cli {

struct CliStreams {
  std::FILE* out = stdout;  // the log, the listings and the JSON summary
  std::FILE* err = stderr;  // messages, status line, questions
  int in = 0;               // where typed answers come from
  bool outIsTerminal = false;
  bool errIsTerminal = false;
  bool inIsTerminal = false;
  // Where the programmer locks live; the default folder when empty.
  std::filesystem::path lockFolder;
  // The run's diagnostic lines (-v, --log); RunCli sets its own.
  DiagnosticLog* diagnostics = nullptr;
};

struct CliOptions;

// A run that ends before its command: the message on standard error and,
// for --json, an object that says so on standard output. Returns the exit
// code (a stop signal's when one came meanwhile).
int Fail(const CliOptions& options, const CliStreams& streams, ExitCode code, std::string_view message);

// Runs one command line (argv[0] is the program). Returns the exit code.
int RunCli(int argc, const char* const* argv, const CliStreams& streams);

}  // namespace korvane::cli
