// The line either program adds for a command, and its one warning.
#include "host/command_history.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "history/history.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Passes outcomes and facts to CommandHistory::Record and checks the lines that reach the file.
// Record returns nothing when there is nothing to tell, and a HistoryWriteFailure the first time a
// line cannot be written. Each test has a temporary folder of its own, and Facts supplies the same
// run data throughout, so the tests differ in the outcome and the path alone.
class CommandHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("korvane_host_history_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Sets no duration, so one found in a line cannot have come from here.
  static RunFacts Facts() {
    RunFacts facts;
    facts.program = "korvane";
    facts.programmer = "KV000001";
    facts.command = "read";
    facts.chip = "uoc";
    return facts;
  }

  fs::path dir_;
};

// The same completed outcome is recorded twice; only the file error set in between turns the
// second line's completed into file-failed.
TEST_F(CommandHistoryTest, ADumpThatCouldNotBeSavedIsAFailedFileEvenWhenTheWorkCompleted) {
  const fs::path file = dir_ / "history.jsonl";
  CommandHistory history(file);
  CommandOutcome outcome;
  outcome.kind = OutcomeKind::kCompleted;
  ASSERT_FALSE(history.Record(outcome, Facts()));
  outcome.fileError = FileError::kCannotWrite;
  ASSERT_FALSE(history.Record(outcome, Facts()));

  std::vector<std::string> outcomes;
  for (const std::string& line : ReadHistoryLines(file)) {
    const std::optional<HistoryEntry> entry = ParseHistoryLine(line);
    ASSERT_TRUE(entry) << line;
    EXPECT_EQ(entry->program, "korvane");
    EXPECT_EQ(entry->programmer, "KV000001");
    outcomes.push_back(entry->outcome);
  }
  EXPECT_EQ(outcomes, (std::vector<std::string>{"completed", "file-failed"}));
}

// One command, one duration: the line gives the outcome's, as --json does,
// however long the history itself took to be told.
TEST_F(CommandHistoryTest, TheLineGivesTheCommandsOwnDuration) {
  const fs::path file = dir_ / "history.jsonl";
  CommandHistory history(file);
  CommandOutcome outcome;
  outcome.kind = OutcomeKind::kCompleted;
  outcome.durationMs = 8080;
  ASSERT_FALSE(history.Record(outcome, Facts()));
  const std::vector<std::string> lines = ReadHistoryLines(file);
  ASSERT_EQ(lines.size(), 1u);
  const std::optional<HistoryEntry> entry = ParseHistoryLine(lines[0]);
  ASSERT_TRUE(entry) << lines[0];
  EXPECT_EQ(entry->durationMs, 8080u);
}

TEST_F(CommandHistoryTest, AHistoryThatCannotBeWrittenIsToldOnceWithItsFile) {
  // A folder in the file's place: every append fails.
  const fs::path file = dir_ / "history.jsonl";
  fs::create_directories(file);
  CommandHistory history(file);
  const std::optional<HistoryWriteFailure> first = history.Record(CommandOutcome{}, Facts());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->file, file.string());
  EXPECT_FALSE(first->reason.empty());
  // Needs the same CommandHistory as above, which remembers that it has already told of its
  // failure.
  EXPECT_FALSE(history.Record(CommandOutcome{}, Facts())) << "the second failure adds nothing to say";

  // A new object, so its first failure is told again; with no path to name, the file is given as a
  // dash.
  const std::optional<HistoryWriteFailure> nowhere =
      CommandHistory(fs::path()).Record(CommandOutcome{}, Facts());
  ASSERT_TRUE(nowhere);
  EXPECT_EQ(nowhere->file, "-");
}

}  // namespace
}  // namespace korvane
