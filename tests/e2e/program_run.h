#pragma once
// Runs korvane-cli as a separate process, as a user types it: no terminal,
// its settings and locks in a folder of the test's own.

#include <filesystem>
#include <string>
#include <vector>

namespace korvane::e2e {

struct ProgramResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// home holds config/ (XDG_CONFIG_HOME), state/ (XDG_STATE_HOME) and run/
// (XDG_RUNTIME_DIR); stdin is /dev/null.
ProgramResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::filesystem::path& home);

// The same on a terminal (a pseudo-terminal for stdin, stdout and stderr):
// when the screen shows waitFor, typed is sent as if from the keyboard.
// Everything the screen showed ends up in out.
ProgramResult RunProgramOnTerminal(const std::filesystem::path& program, const std::vector<std::string>& args,
                                   const std::filesystem::path& home, const std::string& waitFor,
                                   const std::string& typed);

}  // namespace korvane::e2e
