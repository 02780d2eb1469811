/*
 * Runs one program to its end in a child process and hands back its exit code and what it wrote.
 * RunProgram prepares the folders, the argument list and the environment first, then spawns, waits
 * and reads back the two files that took the child's output. Files stand in for pipes, so a long
 * output cannot block the child. The call blocks until the child ends, and a later run with the
 * same home overwrites both files.
 */
#include "program_spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX declares it nowhere

namespace korvane::usbemu {

namespace {

std::string Slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// posix_spawn rather than fork: umockdev's worker thread may hold a lock that
// a forked child would wait on forever.
ProgramResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::filesystem::path& home, const RunOptions& options) {
  namespace fs = std::filesystem;
  const fs::path outFile = home / "stdout.txt";
  const fs::path errFile = home / "stderr.txt";
  fs::create_directories(home / "run");
  // The XDG rules want the runtime folder open to its owner alone.
  fs::permissions(home / "run", fs::perms::owner_all);

  // KORVANE_USBEMU_WRAP (an absolute path and its arguments) runs the
  // program under a tool, say valgrind, where the bed's ioctls meet libusb.
  std::vector<std::string> words;
  if (const char* wrap = std::getenv("KORVANE_USBEMU_WRAP")) {
    std::istringstream in(wrap);
    for (std::string word; in >> word;) words.push_back(word);
  }
  words.push_back(program.string());
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These are pointers into the strings of words, so words must not change from here until the
  // spawn.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  std::vector<std::string> env{"XDG_CONFIG_HOME=" + (home / "config").string(),
                               "XDG_STATE_HOME=" + (home / "state").string(),
                               "XDG_RUNTIME_DIR=" + (home / "run").string()};
  // The inherited values of the three folders are dropped, so that none of these names stands
  // twice; the rest, LD_PRELOAD and UMOCKDEV_DIR included, passes through.
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    if (entry.rfind("XDG_CONFIG_HOME=", 0) != 0 && entry.rfind("XDG_STATE_HOME=", 0) != 0 &&
        entry.rfind("XDG_RUNTIME_DIR=", 0) != 0)
      env.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  ProgramResult result;
  // Declared outside the branch because argv points into it until the spawn.
  std::vector<std::string> wrapped;
  if (options.uid != static_cast<uid_t>(-1)) {
    // setpriv drops to the user after the spawn, before the program starts.
    wrapped = {"/usr/bin/setpriv", "--reuid=" + std::to_string(options.uid),
               "--regid=" + std::to_string(options.gid), "--clear-groups", "--"};
    std::vector<char*> withUser;
    for (std::string& w : wrapped) withUser.push_back(w.data());
    argv.insert(argv.begin(), withUser.begin(), withUser.end());
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Comes after the opens, so a relative home still finds its files, while a relative program path
  // would be looked up from home.
  posix_spawn_file_actions_addchdir_np(&actions, home.c_str());
  pid_t child = -1;
  const int rc = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // A failed spawn keeps exitCode at -1 and both texts empty.
  if (rc != 0) return result;
  int status = 0;
  pid_t waited = -1;
  do {
    waited = ::waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  // A child killed by a signal also keeps -1, but its output is still read.
  if (waited == child && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  result.out = Slurp(outFile);
  result.err = Slurp(errFile);
  return result;
}

}  // namespace korvane::usbemu
