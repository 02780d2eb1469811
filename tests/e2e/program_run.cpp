/*
 * Starts a program as a child process, redirects its streams and turns its end into a
 * ProgramResult. RunProgram and StartProgram both go through Spawn, which sends output to files in
 * home; Collect reads those back once wait4 has given the status and usage. StartedProgram keeps
 * the status after reaping, so Running, WaitForOutput and Wait can follow one another.
 * RunProgramOnTerminal forks on a pseudo-terminal instead and gathers the screen text as it comes.
 * The file names are fixed, so two runs at once in one home would overwrite each other's output.
 */
#include "program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace korvane::e2e {

namespace {

// A file that does not exist reads as an empty string, not as an error.
std::string Slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

namespace {

std::vector<std::string> Words(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

// Forks the program with stdin /dev/null, stdout and stderr as asked, in home.
pid_t Spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
            const std::filesystem::path& home, Output output) {
  const std::filesystem::path outFile = home / "stdout.txt";
  const std::filesystem::path errFile = home / "stderr.txt";
  // Creates home too if it is missing; the output files below are opened inside it.
  std::filesystem::create_directories(home / "run");
  std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
  std::vector<std::string> words = Words(program, args);
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  // The pointers lead into words, which must stay alive and unchanged until execv has used them.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  int pipeEnds[2] = {-1, -1};
  if (output == Output::kClosedPipe) {
    if (::pipe(pipeEnds) != 0) return -1;
    // Nobody reads: every write to the pipe fails as it does after "| head" has ended.
    ::close(pipeEnds[0]);
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = output == Output::kClosedPipe
                        ? pipeEnds[1]
                        : ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) std::_Exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // Relative file names in args resolve in home from here on, and so would a relative program
    // path, because execv comes after.
    if (::chdir(home.c_str()) != 0) std::_Exit(127);
    ::execv(argv[0], argv.data());
    // Reached when execv fails. _Exit ends the forked copy of the test without running its exit
    // handlers or flushing its buffers a second time.
    std::_Exit(127);
  }
  if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
  return child;
}

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// An exit with code 5 gives exitCode 5 and endSignal 0; an end by SIGKILL leaves exitCode at -1
// and sets endSignal to 9.
ProgramResult Collect(int status, const rusage& usage, const std::filesystem::path& outFile,
                      const std::filesystem::path& errFile) {
  ProgramResult result;
  result.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.endSignal = WTERMSIG(status);
  result.out = Slurp(outFile);
  result.err = Slurp(errFile);
  return result;
}

}  // namespace

ProgramResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::filesystem::path& home, Output output) {
  // With a closed pipe the child creates no stdout.txt, so one left by an earlier run would be
  // read back as this run's output.
  std::filesystem::remove(home / "stdout.txt");
  const pid_t child = Spawn(program, args, home, output);
  int status = 0;
  rusage usage{};
  if (child <= 0 || ::wait4(child, &status, 0, &usage) != child) return {};
  return Collect(status, usage, home / "stdout.txt", home / "stderr.txt");
}

StartedProgram StartProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                            const std::filesystem::path& home) {
  return StartedProgram(Spawn(program, args, home, Output::kFile), home / "stdout.txt", home / "stderr.txt");
}

StartedProgram::~StartedProgram() {
  // A test that failed half-way leaves no program running behind it.
  if (pid_ > 0 && Running()) {
    ::kill(pid_, SIGKILL);
    Wait();
  }
}

// Polls without blocking: wait4 returns 0 while the child runs. The call that finds it ended also
// reaps it, so status_ and usage_ are kept here for a later Wait.
bool StartedProgram::Running() {
  if (reaped_ || pid_ <= 0) return false;
  if (::wait4(pid_, &status_, WNOHANG, &usage_) == pid_) reaped_ = true;
  return !reaped_;
}

bool StartedProgram::WaitForOutput(const std::string& text) {
  // A bound on a test that would otherwise hang; no run comes near it.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < giveUp) {
    // Reads the whole file again each round, so text that arrives in several writes is still
    // found.
    if (Slurp(outFile_).find(text) != std::string::npos) return true;
    if (!Running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

void StartedProgram::Signal(int signo) const {
  // A failed start leaves pid_ at -1, and kill would take that as every process the user may
  // signal.
  if (pid_ > 0) ::kill(pid_, signo);
}

// Blocks until the program ends, unless Running has reaped it already; then the stored status is
// used, and a repeated call builds its result from the same status.
ProgramResult StartedProgram::Wait() {
  if (!reaped_ && pid_ > 0 && ::wait4(pid_, &status_, 0, &usage_) == pid_) reaped_ = true;
  // A program that never started (or was reaped elsewhere) has no result.
  if (!reaped_) return {};
  return Collect(status_, usage_, outFile_, errFile_);
}

ProgramResult RunProgramOnTerminal(const std::filesystem::path& program, const std::vector<std::string>& args,
                                   const std::filesystem::path& home, const std::string& waitFor,
                                   const std::string& typed) {
  std::filesystem::create_directories(home / "run");
  std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  int terminal = -1;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
    if (::chdir(home.c_str()) != 0) std::_Exit(127);
    ::execv(argv[0], argv.data());
    std::_Exit(127);
  }
  ProgramResult result;
  if (child < 0) return result;
  bool sent = false;
  for (;;) {
    // The time limit is 20 seconds of silence, not of the whole run, as each chunk of output
    // starts it anew.
    pollfd watch{terminal, POLLIN, 0};
    // A bound on a test that would otherwise hang on a question nobody answers.
    if (::poll(&watch, 1, 20000) <= 0) break;
    char buffer[512];
    const ssize_t got = ::read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO once the program has ended
    result.out.append(buffer, static_cast<std::size_t>(got));
    // Searches all the output so far, not just the last chunk, so a prompt split over two reads is
    // found. The sent flag keeps a prompt that stays in out from being answered again.
    if (!sent && result.out.find(waitFor) != std::string::npos) {
      sent = true;
      if (::write(terminal, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) break;
    }
  }
  ::close(terminal);
  // The terminal is closed before this wait: that hangs it up, so a program still sitting at a
  // question is not left waiting for a key.
  int status = 0;
  if (::waitpid(child, &status, 0) == child && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

}  // namespace korvane::e2e
