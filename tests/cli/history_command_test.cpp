// korvane-cli history --json over lines as any program may have left them.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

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

}  // namespace
}  // namespace korvane::cli
