// korvane-cli history --json over lines as any program may have left them.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_main.h"
#include "core/json_text.h"
#include "history/history.h"
#include "memory_stream.h"

namespace korvane::cli {
namespace {

namespace fs = std::filesystem;

class HistoryJson : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("korvane_history_json_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "korvane");
    if (const char* saved = std::getenv("XDG_STATE_HOME")) saved_ = saved;
    ::setenv("XDG_STATE_HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("XDG_STATE_HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_STATE_HOME");
    }
    fs::remove_all(dir_);
  }

  static HistoryEntry Entry(std::string file) {
    HistoryEntry entry;
    entry.time = "2026-12-18T23:10:05+01:00";
    entry.program = "korvane-cli";
    entry.command = "read";
    entry.outcome = "completed";
    entry.file = std::move(file);
    return entry;
  }

  struct Result {
    int exitCode = -1;
    std::string out;
    std::string err;
  };
  static Result RunArgs(std::vector<const char*> args) {
    args.insert(args.begin(), "korvane-cli");
    test::MemoryStream out;
    test::MemoryStream err;
    CliStreams streams;
    streams.out = out.get();
    streams.err = err.get();
    Result result;
    result.exitCode = RunCli(static_cast<int>(args.size()), args.data(), streams);
    result.out = out.Text();
    result.err = err.Text();
    return result;
  }

  std::string Run() {
    test::MemoryStream out;
    test::MemoryStream err;
    CliStreams streams;
    streams.out = out.get();
    streams.err = err.get();
    const char* const argv[] = {"korvane-cli", "--json", "history"};
    EXPECT_EQ(RunCli(3, argv, streams), 0) << err.Text();
    return out.Text();
  }

  fs::path dir_;
  std::optional<std::string> saved_;
};

TEST_F(HistoryJson, IsValidJsonWhateverBytesAStoredLineHolds) {
  const std::string ours = HistoryLine(Entry("/tmp/dump.bin"));
  // Lines another program edited: raw bytes that are no UTF-8, and an
  // escaped lone surrogate, which reads back as no UTF-8 either.
  std::string edited = HistoryLine(Entry("/tmp/XX.bin"));
  edited.replace(edited.find("XX"), 2, "\xFF\xC3");
  std::string surrogate = HistoryLine(Entry("/tmp/YY.bin"));
  surrogate.replace(surrogate.find("YY"), 2, "\\ud800");
  std::ofstream(dir_ / "korvane" / "history.jsonl") << ours << '\n' << edited << '\n' << surrogate << '\n';

  const std::string json = Run();
  const std::string mended = "\xEF\xBF\xBD";
  EXPECT_EQ(json, "{\"command\":\"history\",\"entries\":[" + ours + "," +
                      HistoryLine(Entry("/tmp/" + mended + mended + ".bin")) + "," +
                      HistoryLine(Entry("/tmp/" + mended + mended + mended + ".bin")) + "]}\n");
  const std::optional<JsonNode> read = ParseJson(json);
  ASSERT_TRUE(read.has_value()) << json;
  EXPECT_EQ(read.value()["entries"].items.size(), 3U);
}

TEST_F(HistoryJson, LinesLeftOutAreToldByNumberForEachFile) {
  const fs::path file = dir_ / "korvane" / "history.jsonl";
  const std::string good = HistoryLine(Entry("/tmp/dump.bin"));
  std::ofstream(PreviousHistoryPath(file)) << "not json\n" << good << '\n';
  std::ofstream(file) << good << "\nbroken\n\n{\"a\":\n[]\n" << good << "\n";
  for (const std::vector<const char*>& args :
       {std::vector<const char*>{"history"}, std::vector<const char*>{"--json", "history"}}) {
    const Result result = RunArgs(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "korvane-cli: " + PreviousHistoryPath(file).string() +
                              ": line 1 is not a history entry; it is left out.\n"
                              "korvane-cli: " +
                              file.string() +
                              ": 3 lines are not history entries; they are left out: 2, 4-5.\n");
  }
  EXPECT_EQ(ParseJson(RunArgs({"--json", "history"}).out).value()["entries"].items.size(), 3U);
}

TEST_F(HistoryJson, WhatIsNoFileInTheHistorysPlaceIsAnErrorNotAnEmptyHistory) {
  const fs::path file = dir_ / "korvane" / "history.jsonl";
  const struct {
    const char* what;
    void (*make)(const fs::path&);
    const char* says;
  } cases[] = {
      {"folder", [](const fs::path& f) { fs::create_directory(f); }, "a folder, not a file"},
      {"fifo", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "a named pipe (FIFO)"},
      {"zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }, "a device, not a regular file"},
  };
  for (const auto& c : cases) {
    fs::remove_all(file);
    c.make(file);
    for (const std::vector<const char*>& args :
         {std::vector<const char*>{"history"}, std::vector<const char*>{"--last", "2", "history"},
          std::vector<const char*>{"--json", "history"}}) {
      const Result result = RunArgs(args);
      EXPECT_EQ(result.exitCode, 4) << c.what;
      EXPECT_EQ(result.err.rfind("korvane-cli: " + file.string() + ": " + c.says, 0), 0U) << result.err;
      EXPECT_EQ(result.out.find("No command in the history yet."), std::string::npos) << c.what;
    }
  }
  fs::remove_all(file);
  EXPECT_EQ(RunArgs({"history"}).out, "No command in the history yet.\n");
}

}  // namespace
}  // namespace korvane::cli
