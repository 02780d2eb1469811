/*
 * Runs converters and builds the data their results are checked against. An in-process run hands
 * one temporary file to the converter as both streams and reads it back, while a program run
 * spawns a child and drains one pipe for each stream. Failures of the set-up come back as exit
 * code -999 with a reason in the console text, so they show up in the caller's ordinary checks.
 * Expected HEX text is put together record by record with checksums computed here, and a read back
 * through srec_cat gives a second opinion.
 */
#include "tool_test_support.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

extern char** environ;

namespace korvane::testing_tools {

namespace {

// The pointers lead into the strings of storage, which must outlive the result and must not grow
// or change meanwhile. The closing null is what argv requires and is not counted in argc.
std::vector<char*> MakeArgv(std::vector<std::string>& storage) {
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

RunResult RunInProcess(const std::function<int(int, char**, std::FILE*, std::FILE*)>& run,
                       const char* program, const std::vector<std::string>& args) {
  std::vector<std::string> storage{program};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv = MakeArgv(storage);
  std::FILE* out = std::tmpfile();
  if (out == nullptr) return {-999, "tmpfile failed", {}};
  const int code = run(static_cast<int>(storage.size()), argv.data(), out, out);
  std::fflush(out);
  // A stream open for both must be flushed or repositioned between writing and reading; going back
  // to the start also makes the whole output readable.
  std::rewind(out);
  std::string console;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) console.append(buf, n);
  std::fclose(out);
  return {code, console, {}};
}

namespace {

std::string ReadAllFrom(int fd) {
  std::string text;
  char buf[4096];
  // The loop ends when read returns 0, which for a pipe happens only once all its write ends are
  // closed, or on an error.
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  return text;
}

}  // namespace

RunResult RunProgram(const fs::path& program, const std::vector<std::string>& args) {
  std::vector<std::string> storage{program.string()};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv = MakeArgv(storage);
  int outFds[2];
  int errFds[2];
  if (pipe(outFds) != 0) return {-999, "pipe failed", {}};
  if (pipe(errFds) != 0) {
    close(outFds[0]);
    close(outFds[1]);
    return {-999, "pipe failed", {}};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child in this order: the pipes first become its standard streams, then
  // the original descriptors are closed.
  posix_spawn_file_actions_adddup2(&actions, outFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errFds[1], STDERR_FILENO);
  for (const int fd : {outFds[0], outFds[1], errFds[0], errFds[1]})
    posix_spawn_file_actions_addclose(&actions, fd);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, storage[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to give up its write ends before reading, or the reads below would wait forever
  // for the end of the data.
  close(outFds[1]);
  close(errFds[1]);
  // The converters print little: standard error fits its pipe while standard
  // output is read to its end.
  std::string console;
  std::string errors;
  if (spawned == 0) {
    console = ReadAllFrom(outFds[0]);
    errors = ReadAllFrom(errFds[0]);
  }
  close(outFds[0]);
  close(errFds[0]);
  // Without a child there is nothing to wait for, so this return comes before waitpid.
  if (spawned != 0) return {-999, "cannot start " + storage[0], {}};
  int status = 0;
  waitpid(pid, &status, 0);
  // A child that did not exit by itself, such as one ended by a signal, gives -998, which no exit
  // status from 0 to 255 can equal.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -998, console, errors};
}

fs::path ToolBinary(const char* name) { return fs::path(KORVANE_BINARY_DIR) / "tools" / name / name; }

fs::path MakeScratchDir() {
  static std::atomic<unsigned> counter{0};
  // The process id keeps parallel test processes apart and the counter separates calls within one.
  // A folder left by an earlier process with the same id is emptied first.
  const fs::path dir = fs::temp_directory_path() /
                       ("korvane_tools_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void WriteFile(const fs::path& file, const std::string& content) {
  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  f.write(content.data(), static_cast<std::streamsize>(content.size()));
}

void WriteFile(const fs::path& file, const Bytes& content) {
  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
}

std::string ReadFile(const fs::path& file) {
  std::ifstream f(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

Bytes ReadBytes(const fs::path& file) {
  const std::string s = ReadFile(file);
  return Bytes(s.begin(), s.end());
}

Bytes RandomBytes(std::size_t count, std::uint32_t seed) {
  // The standard fixes this generator's sequence, so a seed gives the same bytes on any platform.
  std::mt19937 gen(seed);
  Bytes b(count);
  for (auto& v : b) v = static_cast<std::uint8_t>(gen());
  return b;
}

Bytes CountingBytes(std::size_t count) {
  Bytes b(count);
  for (std::size_t i = 0; i < count; ++i) b[i] = static_cast<std::uint8_t>(i);
  return b;
}

std::string HexRecord(std::uint8_t type, std::uint16_t address, const std::uint8_t* data, std::size_t count) {
  char buf[8];
  unsigned sum = static_cast<unsigned>(count) + (address >> 8) + (address & 0xFF) + type;
  std::snprintf(buf, sizeof buf, ":%02X", static_cast<unsigned>(count));
  std::string rec = buf;
  std::snprintf(buf, sizeof buf, "%04X%02X", address, type);
  rec += buf;
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(buf, sizeof buf, "%02X", data[i]);
    rec += buf;
    sum += data[i];
  }
  // The checksum brings the sum of all bytes to a multiple of 256: count 2, type 4 and data 00 04
  // add up to 0A, giving F6. The outer mask turns 0x100 into 00 when the sum's low byte is already
  // 0.
  std::snprintf(buf, sizeof buf, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  rec += buf;
  return rec;
}

std::string ExpectedHex(std::initializer_list<HexArea> areas) {
  std::string text;
  for (const HexArea& area : areas) {
    // No address has page -1, so the first record of an area always gets its address record, even
    // if the area before ended in the same page.
    long page = -1;
    for (std::size_t done = 0; done < area.size; done += 32) {
      const std::uint32_t address = area.address + static_cast<std::uint32_t>(done);
      if (static_cast<long>(address >> 16) != page) {
        page = address >> 16;
        const std::uint8_t upper[2] = {static_cast<std::uint8_t>(page >> 8), static_cast<std::uint8_t>(page)};
        text += HexRecord(4, 0, upper, 2) + "\n";
      }
      const std::size_t count = std::min<std::size_t>(32, area.size - done);
      text += HexRecord(0, static_cast<std::uint16_t>(address), area.data + done, count) + "\n";
    }
  }
  return text + ":00000001FF";
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
    lines.push_back(text.substr(start, lf - start));
  }
  // Text ending in a line feed gives an empty last element, and empty text gives one empty
  // element.
  lines.push_back(text.substr(start));
  return lines;
}

fs::path SrecCat() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir) / "srec_cat";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

Bytes SrecCatToBinary(const fs::path& hex, const fs::path& scratch) {
  const fs::path bin = scratch / "srec_cat_out.bin";
  const RunResult r = RunProgram(SrecCat(), {hex.string(), "-intel", "-o", bin.string(), "-binary"});
  // An empty result makes the caller's size check fail when srec_cat could not read the file.
  if (r.exitCode != 0) return {};
  return ReadBytes(bin);
}

}  // namespace korvane::testing_tools
