#pragma once
// Runs korvane-cli as a separate process, as a user types it: no terminal,
// its settings and locks in a folder of the test's own.

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvane::e2e {

struct ProgramResult {
  int exitCode = -1;  // -1 when a signal ended the program
  int endSignal = 0;  // the signal that ended it, or 0
  std::string out;
  std::string err;
  double cpuSeconds = 0;  // the user and system time the program's process used
};

// How the program's standard output is connected.
enum class Output : std::uint8_t {
  kFile,        // a file the result reads back
  kClosedPipe,  // a pipe whose reader has gone, as in "korvane-cli ... | head"
};

// A program started and not waited for yet, for a test that acts while it
// runs (signals it once its log shows a step has begun).
class StartedProgram {
 public:
  StartedProgram(pid_t pid, std::filesystem::path outFile, std::filesystem::path errFile)
      : pid_(pid), outFile_(std::move(outFile)), errFile_(std::move(errFile)) {}
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;
  ~StartedProgram();

  // Waits until standard output shows text; false when the program ended
  // first or nothing came within a bound far above any run's length.
  bool WaitForOutput(const std::string& text);
  // True while the program has not ended.
  bool Running();
  void Signal(int signo) const;
  ProgramResult Wait();

 private:
  pid_t pid_;
  std::filesystem::path outFile_;
  std::filesystem::path errFile_;
  bool reaped_ = false;
  int status_ = 0;
  rusage usage_{};
};
// A fresh, empty home for the running test, named after it and the process
// (fresh_home.cpp: the only piece here that needs GoogleTest).
std::filesystem::path FreshHome(const std::string& prefix);

// home holds config/ (XDG_CONFIG_HOME), state/ (XDG_STATE_HOME) and run/
// (XDG_RUNTIME_DIR); stdin is /dev/null.
ProgramResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::filesystem::path& home, Output output = Output::kFile);

// Starts it the same way (standard output to a file) without waiting.
StartedProgram StartProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                            const std::filesystem::path& home);

// The same on a terminal (a pseudo-terminal for stdin, stdout and stderr):
// when the screen shows waitFor, typed is sent as if from the keyboard.
// Everything the screen showed ends up in out.
ProgramResult RunProgramOnTerminal(const std::filesystem::path& program, const std::vector<std::string>& args,
                                   const std::filesystem::path& home, const std::string& waitFor,
                                   const std::string& typed);

}  // namespace korvane::e2e
