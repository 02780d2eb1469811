// Appending to the history file: whole lines only, from several processes
// at once, a cap with one previous file, and a failure told once.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "history/history.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Drives HistoryLog and the readers ReadHistory and ReadHistoryLines on real files, and checks
// where the history's path comes from. Each fixture test works in a temporary folder of its own.
// Lines go in through Append and come back from the previous file first, then from the current
// one, so they read in the order they were written. One test forks two writers on the same file,
// and the parent reads only once both have ended.
class HistoryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep parallel runs apart; the folder is emptied first, as
    // an earlier process may have had the same id.
    dir_ = fs::temp_directory_path() / ("korvane_history_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }

  // Gives a line of exactly width bytes, without its LF: the x's fill what the fixed text and the
  // closing quote and brace leave. The width must cover those, or the unsigned subtraction wraps.
  // The writer's single digit stands at index 10 and n starts at index 16, which the test with two
  // processes relies on.
  static std::string Line(int writer, int n, std::size_t width) {
    std::string line =
        "{\"writer\":" + std::to_string(writer) + ",\"n\":" + std::to_string(n) + ",\"pad\":\"";
    line.append(width - line.size() - 2, 'x');
    return line + "\"}";
  }

  fs::path dir_;
};

TEST_F(HistoryFileTest, TheFirstLineMakesItsPrivateFolderAndFile) {
  const fs::path file = dir_ / "state" / "korvane" / "history.jsonl";
  HistoryLog log(file);
  ASSERT_EQ(log.Append("{\"a\":1}"), HistoryAppend::kWritten);
  ASSERT_EQ(log.Append("{\"a\":2}"), HistoryAppend::kWritten);
  EXPECT_EQ(ReadHistoryLines(file), (std::vector<std::string>{"{\"a\":1}", "{\"a\":2}"}));
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(HistoryFileTest, ALastLineLeftWithoutItsEndDoesNotSwallowTheNextOne) {
  const fs::path file = dir_ / "history.jsonl";
  std::ofstream(file, std::ios::binary) << "{\"a\":1}\n{\"torn\":";
  HistoryLog log(file);
  // This Append has to end the torn line with an LF before its own text; otherwise the two would
  // read back as one line.
  ASSERT_EQ(log.Append("{\"a\":2}"), HistoryAppend::kWritten);
  ASSERT_EQ(log.Append("{\"a\":3}"), HistoryAppend::kWritten);
  EXPECT_EQ(ReadHistoryLines(file),
            (std::vector<std::string>{"{\"a\":1}", "{\"torn\":", "{\"a\":2}", "{\"a\":3}"}));
}

TEST_F(HistoryFileTest, TheReaderTellsEachLinesNumberAndRefusesWhatIsNoFile) {
  const fs::path file = dir_ / "history.jsonl";
  std::ofstream(PreviousHistoryPath(file), std::ios::binary) << "{\"old\":1}\n";
  std::ofstream(file, std::ios::binary) << "\n{\"a\":1}\n\n{\"a\":2}";
  const HistoryRead read = ReadHistory(file);
  // Three lines from two files: the numbers start again at 1 in each file, and the last line
  // counts though no LF ends it.
  ASSERT_EQ(read.lines.size(), 3u);
  EXPECT_EQ(read.lines[0].file, PreviousHistoryPath(file));
  EXPECT_EQ(read.lines[0].number, 1u);
  EXPECT_EQ(read.lines[1].number, 2u) << "empty lines count for the numbers";
  EXPECT_EQ(read.lines[2].number, 4u);
  EXPECT_EQ(read.lines[2].text, "{\"a\":2}");
  EXPECT_TRUE(read.failures.empty());

  // Nothing of these is opened to wait or read for ever.
  const struct {
    const char* name;
    InputKind kind;
  } cases[] = {{"folder", InputKind::kFolder}, {"fifo", InputKind::kFifo}, {"zero", InputKind::kDevice}};
  fs::create_directory(dir_ / "folder");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir_ / "zero");
  for (const auto& c : cases) {
    const HistoryRead refused = ReadHistory(dir_ / c.name);
    ASSERT_EQ(refused.failures.size(), 1u) << c.name;
    EXPECT_EQ(refused.failures[0].file, dir_ / c.name);
    EXPECT_EQ(refused.failures[0].read.kind, c.kind) << c.name;
  }
  EXPECT_TRUE(ReadHistory(dir_ / "missing").failures.empty()) << "no history yet is no failure";
}

TEST_F(HistoryFileTest, AtTheCapTheFileMovesAsideReplacingThePreviousOne) {
  const fs::path file = dir_ / "history.jsonl";
  constexpr std::uint64_t kCap = 1000;
  HistoryLog log(file, kCap);
  // 300-byte lines with their LF: three fit under the cap, the fourth starts a new file.
  for (int n = 0; n < 7; ++n) ASSERT_EQ(log.Append(Line(0, n, 299)), HistoryAppend::kWritten) << n;
  EXPECT_EQ(fs::file_size(file), 300u);
  EXPECT_EQ(fs::file_size(PreviousHistoryPath(file)), 900u);
  const std::vector<std::string> lines = ReadHistoryLines(file);
  ASSERT_EQ(lines.size(), 4u) << "the oldest file is dropped at the second move";
  EXPECT_EQ(lines.front(), Line(0, 3, 299));
  EXPECT_EQ(lines.back(), Line(0, 6, 299));
  EXPECT_EQ(PreviousHistoryPath(file), dir_ / "history.jsonl.1");

  // A line larger than the cap still goes in, on a file of its own.
  ASSERT_EQ(log.Append(Line(0, 7, 2000)), HistoryAppend::kWritten);
  ASSERT_EQ(log.Append(Line(0, 8, 299)), HistoryAppend::kWritten);
  EXPECT_EQ(fs::file_size(PreviousHistoryPath(file)), 2001u);
}

TEST_F(HistoryFileTest, TwoProcessesAtOnceGiveWholeLinesAndLoseNone) {
  const fs::path file = dir_ / "history.jsonl";
  constexpr int kLines = 400;
  // Under the first cap every line must survive. A file of 64 KiB holds at most 13 of these lines,
  // so even with one previous file most of the 800 are dropped, and only wholeness, order and size
  // can be checked.
  const struct {
    std::uint64_t cap;
    bool allKept;
  } rows[] = {{kHistoryCapBytes, true}, {64 * 1024, false}};
  for (const auto& row : rows) {
    fs::remove(file);
    fs::remove(PreviousHistoryPath(file));
    std::vector<pid_t> children;
    for (int writer = 1; writer <= 2; ++writer) {
      const pid_t child = ::fork();
      if (child == 0) {
        // Made after the fork, so the writers share no HistoryLog state and have to keep apart
        // through the file itself.
        HistoryLog log(file, row.cap);
        // Lines longer than a pipe's atomic write, so only the lock keeps them whole.
        for (int n = 0; n < kLines; ++n) {
          if (log.Append(Line(writer, n, 5000 + writer * 37)) != HistoryAppend::kWritten) {
            std::fprintf(stderr, "writer %d line %d: %s\n", writer, n, log.Error().c_str());
            std::_Exit(1);
          }
        }
        // Leaves without returning into the test, which would run the fixture's cleanup and the
        // remaining tests in the child as well.
        std::_Exit(0);
      }
      children.push_back(child);
    }
    for (const pid_t child : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Indexed by writer number, so slot 0 stays unused; -1 lets n = 0 pass as the first step up.
    std::vector<int> next(3, -1);
    std::size_t count = 0;
    for (const std::string& line : ReadHistoryLines(file)) {
      const int writer = line[10] - '0';
      ASSERT_TRUE(writer == 1 || writer == 2) << line.substr(0, 40);
      ASSERT_EQ(line, Line(writer, std::stoi(line.substr(16)), 5000 + writer * 37)) << "a torn line";
      const int n = std::stoi(line.substr(16));
      EXPECT_GT(n, next[static_cast<std::size_t>(writer)]) << "each writer's lines in its order";
      next[static_cast<std::size_t>(writer)] = n;
      ++count;
    }
    if (row.allKept) {
      // Strictly rising numbers rule out repeats, so the full count of 800 means that no line was
      // lost.
      EXPECT_EQ(count, 2u * kLines);
    } else {
      EXPECT_GT(count, 0u);
      EXPECT_LE(fs::file_size(file), row.cap);
    }
  }
}

TEST_F(HistoryFileTest, AFailureIsToldOnceAndWritesNothing) {
  std::ofstream(dir_ / "state") << "a file where the folder should be";
  HistoryLog log(dir_ / "state" / "korvane" / "history.jsonl");
  EXPECT_EQ(log.Append("{}"), HistoryAppend::kFailed);
  EXPECT_FALSE(log.Error().empty());
  EXPECT_EQ(log.Append("{}"), HistoryAppend::kFailedAgain);
  EXPECT_EQ(log.Append("{}"), HistoryAppend::kFailedAgain);

  // Braces, since HistoryLog nowhere(fs::path()) would declare a function.
  HistoryLog nowhere{fs::path()};
  EXPECT_EQ(nowhere.Append("{}"), HistoryAppend::kFailed);

  // A FIFO in the file's place is refused at once instead of waiting for a reader.
  fs::create_directories(dir_ / "fifo");
  ASSERT_EQ(::mkfifo((dir_ / "fifo" / "history.jsonl").c_str(), 0600), 0);
  HistoryLog fifo(dir_ / "fifo" / "history.jsonl");
  EXPECT_EQ(fifo.Append("{}"), HistoryAppend::kFailed);
}

// Changes the process's environment, so both variables are saved first and put back at the end. An
// XDG_STATE_HOME that is relative or empty is passed over for HOME, and with both empty the path
// is empty, which Append refuses.
TEST(HistoryPath, FollowsXdgStateHomeOrHome) {
  const auto keep = [](const char* name) {
    const char* v = std::getenv(name);
    // Copied into a string, as a later setenv may invalidate getenv's pointer; nullopt keeps an
    // unset variable apart from an empty one.
    return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
  };
  const std::optional<std::string> state = keep("XDG_STATE_HOME");
  const std::optional<std::string> home = keep("HOME");
  const struct {
    const char* state;
    const char* home;
    const char* path;
  } cases[] = {{"/s", "/h", "/s/korvane/history.jsonl"},
               {"relative", "/h", "/h/.local/state/korvane/history.jsonl"},
               {"", "/h", "/h/.local/state/korvane/history.jsonl"},
               {"", "", ""}};
  for (const auto& c : cases) {
    ::setenv("XDG_STATE_HOME", c.state, 1);
    ::setenv("HOME", c.home, 1);
    EXPECT_EQ(HistoryFilePath(), fs::path(c.path)) << c.state << " " << c.home;
  }
  const auto restore = [](const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  };
  restore("XDG_STATE_HOME", state);
  restore("HOME", home);
}

}  // namespace
}  // namespace korvane
