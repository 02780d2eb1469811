// The levels of what a run says (-q, -v, -vv, -vvv) and the log file: each
// level adds its lines on standard error only, and --log keeps the same with
// time stamps, appended run after run.
#include <fstream>
#include <regex>
#include <sstream>

#include "cli_fixture.h"

namespace korvane::e2e {
namespace {

const std::string kSim = "sim:family=uoc3";

struct LevelCase {
  const char* name;
  std::vector<std::string> levelArgs;
  bool logOnOut;                 // the command's log on standard output
  std::vector<std::string> has;  // on standard error
  std::vector<std::string> lacks;
};

const LevelCase kLevels[] = {
    {"Normal", {}, true, {"Sign: completed: UOC3_128k.\n"}, {"Programmer 00000001:", "0x80 "}},
    {"Quiet", {"-q"}, false, {"Sign: completed: UOC3_128k.\n"}, {"Programmer 00000001:"}},
    {"Detail", {"-v"}, true, {"Programmer 00000001: firmware version 1, buffer 2400 bytes\n"}, {"0x80 "}},
    {"Exchanges",
     {"-vv"},
     true,
     {"0x90 info, reply: version 1, buffer 2400 bytes: ack 0xB0 after 20 ms, ok\n",
      "0x80 control state, state 4: ack 0x00 after 10 ms, ok\n"},
     {"  > "}},
    {"Bytes",
     {"-vvv"},
     true,
     {"0x80 control state, state 4: ack 0x00 after 10 ms, ok\n  > 80 04 00 00 00 00 00\n  < 00\n"},
     {}},
};

class Levels : public CliRun, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(Levels, EachLevelAddsItsLinesOnStandardErrorOnly) {
  const LevelCase& c = GetParam();
  std::vector<std::string> args = {"--programmer", kSim};
  args.insert(args.end(), c.levelArgs.begin(), c.levelArgs.end());
  args.push_back("sign");
  const ProgramResult run = Run(args);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.find("Signature by UOC-III description") != std::string::npos, c.logOnOut) << run.out;
  EXPECT_EQ(run.out.find(": ack 0x"), std::string::npos) << "never on standard output: " << run.out;
  for (const std::string& text : c.has) EXPECT_NE(run.err.find(text), std::string::npos) << text << run.err;
  for (const std::string& text : c.lacks) EXPECT_EQ(run.err.find(text), std::string::npos) << text << run.err;
}

INSTANTIATE_TEST_SUITE_P(Cli, Levels, ::testing::ValuesIn(kLevels),
                         [](const ::testing::TestParamInfo<LevelCase>& info) { return info.param.name; });

TEST_F(CliRun, VerboseTellsEachStepsTimeAndTheAnswersGiven) {
  Store(Path("dump.bin"), {1, 2, 3});
  const ProgramResult run =
      Run({"--programmer", kSim, "-v", "--overwrite", "read", Path("dump.bin").string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // On the virtual clock of the simulator the times are the same every run.
  EXPECT_NE(run.err.find("Step read, area 1 of 3: 131072 bytes in 6400 ms (20480 bytes/s)\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("Question \"File already exist!\": YES\n"), std::string::npos) << run.err;
}

TEST_F(CliRun, TheLogFileIsAppendedWithTimeStampsAtTheChosenLevel) {
  const std::string log = Path("korvane.log").string();
  ASSERT_EQ(Run({"--programmer", kSim, "--log", log, "sign"}).exitCode, 0);
  const ProgramResult second = Run({"--programmer", kSim, "-vv", "--log", log, "sign"});
  ASSERT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.err.find("+0"), std::string::npos) << "no time stamps on the screen: " << second.err;

  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::regex stamped(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [+-]\d{4} .*)");
  std::size_t runs = 0, verdicts = 0, exchanges = 0;
  for (const std::string& line : lines) {
    EXPECT_TRUE(std::regex_match(line, stamped)) << line;
    if (line.find("korvane-cli 3.1, run as: --programmer " + kSim) != std::string::npos) ++runs;
    if (line.find("Sign: completed: UOC3_128k.") != std::string::npos) ++verdicts;
    if (line.find(" 0x80 control state, state 4:") != std::string::npos) ++exchanges;
  }
  EXPECT_EQ(runs, 2U);
  EXPECT_EQ(verdicts, 2U) << "the first run's lines stay";
  EXPECT_GT(exchanges, 0U) << "the second run's level";
  const bool logged = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("Signature by UOC-III description") != std::string::npos;
  });
  EXPECT_TRUE(logged) << "the command's log is in the file too";
}

TEST_F(CliRun, InAGangEveryDiagnosticLineIsHeadedByItsSerial) {
  const ProgramResult run = Run({"--programmer", "sim:count=2,family=uoc3", "--all", "-vv", "sign"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::istringstream in(run.err);
  std::size_t traced = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("0x") == std::string::npos) continue;
    ++traced;
    EXPECT_TRUE(line.rfind("00000001: 0x", 0) == 0 || line.rfind("00000002: 0x", 0) == 0) << line;
  }
  EXPECT_GT(traced, 20U) << run.err;
}

TEST_F(CliRun, ABadLevelOrLogFileIsRefusedBeforeAnythingRuns) {
  const ProgramResult both = Run({"--programmer", kSim, "-q", "-v", "sign"});
  EXPECT_EQ(both.exitCode, 64);
  EXPECT_EQ(both.err, "korvane-cli: -q and -v can't be used together.\n");
  const ProgramResult folder =
      Run({"--programmer", kSim, "--log", Path("no/such/folder.log").string(), "sign"});
  EXPECT_EQ(folder.exitCode, 4);
  EXPECT_NE(folder.err.find("korvane-cli: --log "), std::string::npos) << folder.err;
  EXPECT_EQ(folder.out, "");
}

// The check-up's file checks: a line that is no record costs itself; a table
// that can't be read at all, or a settings file that can't be written, fails it.
TEST_F(CliRun, DoctorTellsWhatIsWrongWithTheFiles) {
  const std::filesystem::path folder = Path("config/Talvik/Korvane");
  std::filesystem::create_directories(folder);
  { std::ofstream(folder / "chips.txt", std::ios::binary) << "\"NO RECORD\";\r\nnor this\r\n"; }
  const ProgramResult skipped = Run({"--programmer", kSim, "doctor"});
  EXPECT_EQ(skipped.exitCode, 0) << skipped.out;
  EXPECT_NE(skipped.out.find("WARN  Chip table " + (folder / "chips.txt").string() +
                             ": 0 record lines; lines 1, 2 skipped"),
            std::string::npos)
      << skipped.out;
  EXPECT_NE(skipped.out.find("OK    Programmer 00000001: signature words "), std::string::npos)
      << skipped.out;

  std::filesystem::remove(folder / "chips.txt");
  std::filesystem::create_directories(folder / "chips.txt");
  const ProgramResult unreadable = Run({"--programmer", kSim, "--json", "doctor"});
  EXPECT_EQ(unreadable.exitCode, 4) << unreadable.out;
  const JsonValue summary = Summary(unreadable);
  EXPECT_EQ(summary["exitCode"].number, 4);
  bool failed = false;
  for (const JsonValue& check : summary["checks"].items) {
    if (check["topic"].text == "chip-table" && check["result"].text == "fail") failed = true;
  }
  EXPECT_TRUE(failed) << unreadable.out;

  // A folder where the history belongs fails every command's history line,
  // whatever its permissions say.
  std::filesystem::remove_all(folder / "chips.txt");
  std::filesystem::create_directories(Path("state/korvane/history.jsonl"));
  const ProgramResult folderHistory = Run({"--programmer", kSim, "doctor"});
  EXPECT_EQ(folderHistory.exitCode, 4) << folderHistory.out;
  EXPECT_NE(folderHistory.out.find("FAIL  " + Path("state/korvane/history.jsonl").string() +
                                   " is a folder, not a file."),
            std::string::npos)
      << folderHistory.out;
}

}  // namespace
}  // namespace korvane::e2e
