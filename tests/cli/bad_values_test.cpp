// Every option of korvane-cli given values no user means: each run ends at
// once with its documented exit code and a message that names the option (or
// the file the value names), never a hang and never a silent failure. Run
// in-process, so the whole table costs less than a few program starts.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_main.h"
#include "cli/terminal_console.h"
#include "memory_stream.h"

namespace korvane::cli {
namespace {

namespace fs = std::filesystem;

// The kinds of bad value, each tried on every option.
enum Bad : std::uint8_t {
  kEmpty,
  kHuge,
  kNonAscii,
  kNegative,
  kControl,
  kPathLike,
  kDevice,
  kFifo,
  kFolder,
  kBads
};

std::string ValueOf(Bad bad) {
  switch (bad) {
    case kEmpty:
      return "";
    case kHuge:
      return std::string(5000, 'A');
    case kNonAscii:
      return "\xC3\x9Cn\xC3\xAF\x63\xC3\xB8\x64\xC3\xA9";  // "Ünïcødé"
    case kNegative:
      return "-1";
    case kControl:
      return "\x01\x1B[2J\x7F";
    case kPathLike:
      return "../../no/such/folder/x";
    case kDevice:
      return "/dev/zero";
    case kFifo:
      return "fifo";
    case kFolder:
      return "folder";
    case kBads:
      break;
  }
  return {};
}

struct Option {
  const char* name;               // as the message names it
  std::vector<std::string> args;  // "@" stands for the bad value
  std::map<Bad, int> exitCodes;   // the exit code per kind; others: `otherwise`
  int otherwise = 64;
  const char* alsoNamedBy = nullptr;  // another piece of a message that names it
};

// A value that names a file to read: refused for what it is, or not found.
const std::map<Bad, int> kReadFile = {{kEmpty, 64},   {kHuge, 4},    {kNonAscii, 4},
                                      {kNegative, 4}, {kControl, 4}, {kPathLike, 4},
                                      {kDevice, 4},   {kFifo, 4},    {kFolder, 4}};
// A value that names a file to write: an odd but good name is written.
const std::map<Bad, int> kWriteFile = {{kEmpty, 64},   {kHuge, 4},    {kNonAscii, 0},
                                       {kNegative, 0}, {kControl, 0}, {kPathLike, 4},
                                       {kDevice, 4},   {kFifo, 4},    {kFolder, 4}};

class BadValues : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("korvane_bad_values_" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "HOME", "LC_ALL"}) {
      if (const char* value = std::getenv(name)) saved_[name] = value;
    }
    ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home_ / "state").c_str(), 1);
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("LC_ALL", "C", 1);
    start_ = fs::current_path();
    fs::current_path(home_);
  }
  void TearDown() override {
    fs::current_path(start_);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "HOME", "LC_ALL"}) {
      if (saved_.count(name) != 0) {
        ::setenv(name, saved_[name].c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
    fs::remove_all(home_);
  }

  struct Result {
    int exitCode = -1;
    std::string err;
  };
  Result Run(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"korvane-cli"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    test::MemoryStream out;
    test::MemoryStream err;
    CliStreams streams;
    streams.out = out.get();
    streams.err = err.get();
    streams.in = -1;
    streams.lockFolder = home_ / "locks";
    Result result;
    result.exitCode = RunCli(static_cast<int>(argv.size()), argv.data(), streams);
    result.err = err.Text();
    return result;
  }

  // A folder of the option's own, so that no file one option wrote is read by another.
  void EnterFolderFor(std::size_t option) {
    const fs::path folder = home_ / std::to_string(option);
    fs::create_directories(folder / "folder");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    fs::copy_file(home_ / "image.bin", folder / "image.bin");
    fs::current_path(folder);
  }

  fs::path home_;
  fs::path start_;
  std::map<std::string, std::string> saved_;
};

TEST_F(BadValues, EveryOptionEndsWithItsExitCodeAndSaysWhichOptionOrFile) {
  const std::string sim = "sim";
  const std::string unknown = "sim:family=leader,words=0x1212/0x3434/0x5656/0x7878";
  ASSERT_EQ(Run({"--programmer", sim, "--no-autoset", "--chip", "uoc", "read", "image.bin"}).exitCode, 0);
  const std::vector<Option> options = {
      {"command", {"--programmer", sim, "@"}, {}},
      {"info", {"info", "@"}, kReadFile},
      {"read", {"--programmer", sim, "--yes", "read", "@"}, kWriteFile},
      {"chips add",
       {"--programmer", unknown, "--yes", "chips", "add", "@"},
       {{kNegative, 0}, {kPathLike, 0}, {kDevice, 0}, {kFifo, 0}, {kFolder, 0}}},
      {"--chip", {"--programmer", sim, "--chip", "@", "sign"}, {}},
      {"--code-size", {"--programmer", sim, "--code-size", "@", "sign"}, {}},
      {"--char-size", {"--programmer", sim, "--char-size", "@", "sign"}, {}},
      {"--area", {"--programmer", sim, "--area", "@", "verify", "image.bin"}, {}},
      {"--format", {"--programmer", sim, "--format", "@", "sign"}, {}},
      {"--scan", {"--programmer", sim, "--scan", "@", "sign"}, {}},
      {"--login-repeats", {"--programmer", sim, "--login-repeats", "@", "sign"}, {}},
      {"--login-delay", {"--programmer", sim, "--login-delay", "@", "sign"}, {}},
      {"--master-rate", {"--programmer", sim, "--master-rate", "@", "sign"}, {}},
      {"--accept", {"--programmer", sim, "--accept", "@", "sign"}, {}},
      {"--last", {"--last", "@", "history"}, {}},
      {"--programmer", {"--programmer", "@", "sign"}, {}},
      // The serial as typed is not echoed: its control bytes are shown as '?'.
      {"--serial",
       {"--programmer", sim, "--serial", "@", "sign"},
       {{kEmpty, 64}},
       3,
       "no programmer with serial"},
      {"--chipdb", {"--programmer", sim, "--chipdb", "@", "sign"}, kReadFile},
      {"--sim-image", {"--programmer", sim, "--sim-image", "@", "sign"}, kReadFile},
      {"--from-image", {"--yes", "--from-image", "@", "chips", "add", "FROM-IMAGE"}, kReadFile},
      {"--sim-save", {"--programmer", sim, "--sim-save", "@", "sign"}, kWriteFile},
      {"--dump", {"--programmer", sim, "--yes", "--dump", "@", "write", "image.bin"}, kWriteFile},
  };
  for (std::size_t o = 0; o < options.size(); ++o) {
    const Option& option = options[o];
    EnterFolderFor(o);
    for (int b = 0; b < kBads; ++b) {
      const Bad bad = static_cast<Bad>(b);
      const std::string value = ValueOf(bad);
      std::vector<std::string> args = option.args;
      for (std::string& arg : args) {
        if (arg == "@") arg = value;
      }
      const auto listed = option.exitCodes.find(bad);
      const int expected = listed != option.exitCodes.end() ? listed->second : option.otherwise;
      const Result result = Run(args);
      const std::string shown = value.substr(0, 40);
      EXPECT_EQ(result.exitCode, expected) << option.name << " \"" << shown << "\"\n" << result.err;
      if (expected == 0) continue;
      EXPECT_EQ(result.err.find('\x1B'), std::string::npos)
          << option.name << ": a control byte reached the terminal";
      // The option by name, or the file its value names (the start of a long one).
      const bool named =
          result.err.find(option.name) != std::string::npos ||
          (option.alsoNamedBy != nullptr && result.err.find(option.alsoNamedBy) != std::string::npos) ||
          (!value.empty() && result.err.find(TerminalSafe(value.substr(0, 100))) != std::string::npos);
      EXPECT_TRUE(named) << option.name << " \"" << shown << "\"\n" << result.err;
    }
  }
}

// A file the run saves after the command (the simulated chip) that cannot be
// made: the exit code is a file error, so the verdict must not say completed.
TEST_F(BadValues, AChipSaveThatFailsEndsTheRunAsAFileErrorAndSaysSo) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--programmer", "sim", "--sim-save", "/nonexistent/x.bin", "sign"},
        std::vector<std::string>{"--programmer", "sim:save=/nonexistent/x.bin", "sign"}}) {
    const Result result = Run(args);
    EXPECT_EQ(result.exitCode, 4) << args[1];
    EXPECT_NE(result.err.find("/nonexistent/x.bin"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Sign: file error: /nonexistent/x.bin: Can't create file!\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("Sign: completed"), std::string::npos) << result.err;
  }
  EXPECT_EQ(Run({"--programmer", "sim:save=x.bin", "sign"}).exitCode, 0);
  EXPECT_TRUE(fs::exists(home_ / "x.bin")) << "saved when the command ends";
}

}  // namespace
}  // namespace korvane::cli
