// korvane-cli's own chip table and the command history, run as a user types
// them: records added from virtual chips the built-in table does not know,
// what is refused, bad lines in the user's table, and the history's lines.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "history/sha256.h"
#include "json_value.h"
#include "program_run.h"

namespace korvane::e2e {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the CRLF line ends, so two files can be compared byte for byte. A file that
// can't be opened gives an empty string, not an error, so a missing table shows up as a failed
// comparison or search.
std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Hashes the file as it stands on disk, so a test can check the digest the program logged against
// one taken independently of the program's run. The byte view points into the local string, which
// lives until the call returns.
std::string DigestOf(const fs::path& file) {
  const std::string bytes = Slurp(file);
  return Sha256Hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa". The pieces counted in these tests can't overlap themselves.
std::size_t Count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// Gives each test a home folder of its own, in which the program finds its settings, its history
// and the files named on its command line. Nothing carries over between tests, so a missing table
// or history file is the normal starting state.
class OwnTable : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A parameterized test's name holds a slash, as in "IsAdded.../uoc", which would otherwise be
    // taken as a folder level. The process id in the path keeps test processes that run side by
    // side apart.
    std::replace(name.begin(), name.end(), '/', '_');
    home_ = fs::temp_directory_path() / ("korvane-e2e-own-" + std::to_string(::getpid()) + "-" + name);
    // A folder left by a run that ended before TearDown, under a process id now used again, would
    // bring its old table and history into this test.
    fs::remove_all(home_);
    fs::create_directories(home_);
  }
  void TearDown() override { fs::remove_all(home_); }

  // The home also serves as the working folder: tests pass bare names such as "dump.bin" and then
  // look for the file with Path. A run given another home must therefore get full paths to files
  // kept here.
  ProgramResult Run(const std::vector<std::string>& args) {
    return RunProgram(KORVANE_CLI_PATH, args, home_);
  }
  fs::path Path(const std::string& name) const { return home_ / name; }
  // Lies below "config", while the history lies below "state". The tests that run commands at once
  // link just one of these two folders into each run's home, and so share the table or the history
  // but not both.
  fs::path Table() const { return home_ / "config" / "Talvik" / "Korvane" / "chips.txt"; }
  fs::path History() const { return home_ / "state" / "korvane" / "history.jsonl"; }

  // Bad JSON fails the test but doesn't stop it: the caller goes on with a default value, and the
  // message shows the text that didn't parse.
  static JsonValue Json(const std::string& text) {
    const std::optional<JsonValue> json = ParseJson(text);
    EXPECT_TRUE(json.has_value()) << "not one JSON object:\n" << text;
    return json.value_or(JsonValue{});
  }
  // Parses the file line by line in the order written, so a line torn or mixed with another fails
  // in Json. With no history file the result is empty.
  std::vector<JsonValue> HistoryLines() const {
    std::vector<JsonValue> lines;
    std::ifstream in(History());
    for (std::string line; std::getline(in, line);) lines.push_back(Json(line));
    return lines;
  }
  // Compares the whole text of an item, not a part of it, and is false for an empty list.
  static bool Holds(const JsonValue& list, const std::string& text) {
    return std::any_of(list.items.begin(), list.items.end(),
                       [&](const JsonValue& v) { return v.text == text; });
  }

  fs::path home_;
};

// One row drives the whole add-and-identify test for one chip family. The family also gives the
// record's name, as "NEW-uoc", and the ending of the test's name.
struct NewChip {
  const char* family;  // of the simulated chip
  const char* chip;    // --chip, or nullptr when the scan tells the family
  const char* words;   // signature words no built-in record has
  const char* type;    // the chip type the record gives
};

// Joins the fixture's private home with GetParam, so every row starts without a table of its own
// and can't meet a record added by another row.
class NewChipOfEachKind : public OwnTable, public ::testing::WithParamInterface<NewChip> {};

// The words of a line, split at blanks: the lines tested here hold no quotes.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  for (std::size_t at = 0; at < line.size();) {
    // With no blank left, find gives npos and min turns it into the end of the line. For "a  b"
    // the words end at 1, 2 and 4; the second is empty, since it begins at 2 as well, and is
    // dropped by the test below.
    const std::size_t end = std::min(line.find(' ', at), line.size());
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// The line after the one that begins with head, without its indent.
std::string LineAfter(const std::string& text, const std::string& head) {
  const std::size_t at = text.find(head);
  // The empty result has no words, so the caller's size check fails with the program's error text
  // instead of reading past the vector.
  if (at == std::string::npos) return {};
  const std::size_t begin = text.find_first_not_of(' ', text.find('\n', at) + 1);
  // If no line break follows, the count is npos less begin, still far more than what is left, and
  // substr stops at the end of the text.
  return text.substr(begin, text.find('\n', begin) - begin);
}

// Follows the program's own advice: a Sign that fails prints the command to run, the test takes
// that command out of the error text, runs it, and then expects Sign, Read, File info and the chip
// list to know the new record. The steps depend on each other, so those the rest can't do without
// use ASSERT.
TEST_P(NewChipOfEachKind, IsAddedFromTheSocketThenIdentifiedBySignAndFileInfo) {
  const NewChip c = GetParam();
  const std::string programmer = std::string("sim:family=") + c.family + ",words=" + c.words;
  const std::string name = std::string("NEW-") + c.family;
  std::vector<std::string> unknown{"--programmer", programmer};
  // Only the painter-1 and painter-2 rows name a chip. The printed command must repeat the option
  // for them and leave it out for the others, which is checked further down.
  if (c.chip != nullptr) unknown.insert(unknown.end(), {"--chip", c.chip});
  unknown.emplace_back("sign");

  // The unknown chip is told from an empty socket, and the command that
  // records it is given whole, with the options of the run.
  const ProgramResult first = Run(unknown);
  ASSERT_EQ(first.exitCode, 5) << first.err;
  ASSERT_EQ(first.out.find(name), std::string::npos);
  EXPECT_TRUE(first.err.ends_with("Sign: a chip answered, but no chip-table record holds its words.\n"))
      << first.err;
  const std::string addLine = LineAfter(first.err, "To have it named from now on");
  std::vector<std::string> add = Words(addLine);
  // Guards the calls to front, back and erase below, which need a vector that isn't empty.
  ASSERT_GE(add.size(), 4U) << first.err;
  EXPECT_EQ(add.front(), "korvane-cli");
  EXPECT_EQ(add.back(), "NAME") << addLine;
  EXPECT_EQ(addLine.find("korvane-cli --programmer " + programmer), 0U) << addLine;
  EXPECT_EQ(addLine.find("--chip") != std::string::npos, c.chip != nullptr) << addLine;
  // Turns the printed line into arguments: the program name goes, since Run supplies it, the
  // placeholder NAME becomes the real name, and --yes is put first because there is no terminal to
  // answer the question.
  add.erase(add.begin());
  add.back() = name;
  add.insert(add.begin(), "--yes");
  const std::string without = LineAfter(first.err, "To work on it without a record");
  // The other way offered needs no record: Autoset is off and the type is given by hand. The type
  // is checked even for rows where the first run had no --chip, so the program must have worked it
  // out from the scan.
  EXPECT_NE(without.find(std::string(" --no-autoset --chip ") + c.type + " read FILE"), std::string::npos)
      << without;

  const ProgramResult added = Run(add);
  ASSERT_EQ(added.exitCode, 0) << added.err << added.out;
  EXPECT_NE(added.out.find("No match found."), std::string::npos) << "the scan is Sign's: " << added.out;
  EXPECT_NE(added.out.find("The record to add to " + Table().string() + ":\n\"" + name + "\";"),
            std::string::npos)
      << added.out;
  EXPECT_NE(added.out.find("Added \"" + name + "\""), std::string::npos);

  // Runs without --chip for every row, painters included: the chip type must now come from the
  // added record.
  const ProgramResult sign = Run({"--programmer", programmer, "--json", "sign"});
  ASSERT_EQ(sign.exitCode, 0) << sign.out;
  const JsonValue signed_ = Json(sign.out);
  EXPECT_EQ(signed_["chips"].items.size(), 1U) << sign.out;
  EXPECT_TRUE(Holds(signed_["chips"], name)) << sign.out;
  ASSERT_EQ(signed_["matches"].items.size(), 1U);
  EXPECT_EQ(signed_["matches"].items[0]["chip"].text, c.type);

  // Autoset now knows the chip: a Read runs, and File info knows its dump.
  ASSERT_EQ(Run({"--programmer", programmer, "read", "dump.bin"}).exitCode, 0);
  const ProgramResult info = Run({"--json", "info", "dump.bin"});
  EXPECT_TRUE(Holds(Json(info.out)["chips"], name)) << info.out;

  const JsonValue listed = Json(Run({"--json", "chips", name}).out);
  ASSERT_EQ(listed["chips"].items.size(), 1U);
  EXPECT_EQ(listed["chips"].items[0]["source"].text, "user");
  EXPECT_EQ(listed["chips"].items[0]["chip"].text, c.type);

  const std::vector<JsonValue> history = HistoryLines();
  // The later Sign and Read add lines as well, so at least two are asked for and just the first
  // two are looked at: the Sign that found no match, then the add.
  ASSERT_GE(history.size(), 2U);
  EXPECT_EQ(history[0]["outcome"].text, "no-match");
  EXPECT_EQ(history[0]["chipAnswered"].kind, JsonValue::Kind::kBool);
  EXPECT_TRUE(history[0]["chipAnswered"].boolean);
  const JsonValue& line = history[1];
  EXPECT_EQ(line["command"].text, "chips add");
  EXPECT_EQ(line["outcome"].text, "completed");
  EXPECT_EQ(line["chip"].text, c.type);
  EXPECT_TRUE(Holds(line["written"], Table().string()));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NewChipOfEachKind,
    ::testing::Values(NewChip{"uoc", nullptr, "0x123/0x456/0x789/0", "uoc"},
                      NewChip{"painter1", "painter-1", "0x210/0x321/0x432/0", "painter-1"},
                      NewChip{"painter2", "painter-2", "0x220/0x331/0x442/0", "painter-2"},
                      NewChip{"leader", nullptr, "0x1111/0x2222/0x3333/0x4444", "leader"},
                      NewChip{"uoc3", nullptr, "0x5555/0x6666/0x7777/0x8888", "uoc3"},
                      NewChip{"top-painter", nullptr, "0x0AB/0x0CD/0x0EF/0x012", "top-painter"},
                      NewChip{"top-fighter", nullptr, "0x0A1/0x0B2/0x0C3/0x0D4", "top-fighter"}),
    [](const ::testing::TestParamInfo<NewChip>& info) {
      // GoogleTest takes only letters, digits and underscores in these names, so "top-painter"
      // becomes "top_painter".
      std::string name = info.param.family;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

// Makes the images by reading simulated chips, then adds records from the files alone. The reads
// turn Autoset off and name the type because no record holds these words yet.
TEST_F(OwnTable, AnImageGivesARecordAsTheChipWould) {
  const std::string leader = "sim:family=leader,words=0x1212/0x3434/0x5656/0x7878";
  ASSERT_EQ(Run({"--programmer", leader, "--no-autoset", "--chip", "leader", "read", "leader.bin"}).exitCode,
            0);
  const ProgramResult added = Run({"--yes", "--from-image", "leader.bin", "chips", "add", "IMG-LEADER"});
  ASSERT_EQ(added.exitCode, 0) << added.err << added.out;
  EXPECT_TRUE(Holds(Json(Run({"--json", "info", "leader.bin"}).out)["chips"], "IMG-LEADER"));
  // The last line is the add's, although File info ran after it, because File info writes no
  // history line.
  const JsonValue line = HistoryLines().back();
  EXPECT_EQ(line["file"]["sha256"].text, DigestOf(Path("leader.bin")));
  EXPECT_EQ(line["programmer"].text, "") << "no programmer was used";

  // The UOC-group layout is shared by five chip types: the user names the one.
  const std::string uoc3 = "sim:family=uoc3,words=0x1357/0x2468/0x1111/0x2222";
  ASSERT_EQ(Run({"--programmer", uoc3, "--no-autoset", "--chip", "uoc3", "read", "uoc3.bin"}).exitCode, 0);
  const ProgramResult unnamed = Run({"--yes", "--from-image", "uoc3.bin", "chips", "add", "IMG-UOC3"});
  EXPECT_EQ(unnamed.exitCode, 1);
  EXPECT_NE(unnamed.err.find("the image fits several chip types; name its type with --chip."),
            std::string::npos)
      << unnamed.err;
  // The same command with --chip added passes, so the refusal above came from the open choice of
  // type and not from the image.
  ASSERT_EQ(Run({"--yes", "--chip", "uoc3", "--from-image", "uoc3.bin", "chips", "add", "IMG-UOC3"}).exitCode,
            0);
  const JsonValue info = Json(Run({"--json", "info", "uoc3.bin"}).out);
  EXPECT_TRUE(Holds(info["chips"], "IMG-UOC3")) << info["log"].text;
}

// Runs each refused command against one home and looks for the table only after the last, so a
// single write by any of them would show. In this list, code 64 goes with a request refused for
// its arguments or the record's name, 1 with what the chip or image turned out to be, and 4 with a
// file that can't be read.
TEST_F(OwnTable, WhatCannotBeARecordIsRefusedAndNothingIsWritten) {
  const std::string unknown = "sim:family=uoc,words=0x123/0x456/0x789/0";
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* says;
  } cases[] = {
      {{"--programmer", unknown, "--yes", "chips", "add"},
       64,
       "chips add needs the name of the record to add"},
      {{"--programmer", unknown, "--yes", "chips", "add", ""}, 64, "chips add needs the name"},
      {{"--programmer", unknown, "--yes", "chips", "add", "A\"B"}, 64, "1 to 63 printable ASCII characters"},
      {{"--programmer", unknown, "--yes", "chips", "add", std::string(64, 'N')}, 64, "1 to 63 printable"},
      {{"--programmer", unknown, "--yes", "chips", "add", "om8363h/n3/4"},
       64,
       "already holds a record named \"om8363h/n3/4\""},
      {{"--programmer", "sim:faults=emptysocket", "--yes", "chips", "add", "EMPTY"}, 1, "no chip answered"},
      {{"--programmer", "sim:family=uoc,second=leader", "--yes", "chips", "add", "TWO"},
       1,
       "chips of several families answered"},
      // One chip the table knows and one it does not are still two chips.
      {{"--programmer", unknown + ",second=leader", "--yes", "chips", "add", "TWO"}, 1, "several families"},
      {{"--programmer", unknown, "--yes", "--chip", "leader", "chips", "add", "WRONG"},
       1,
       "no UOC-Leader chip answered"},
      {{"--programmer", unknown, "--yes", "--code-size", "256K", "chips", "add", "BIG"},
       64,
       "does not offer"},
      {{"--programmer", unknown, "--yes", "--chipdb", "own.txt", "chips", "add", "X"},
       64,
       "does not read your own chip table"},
      {{"--from-image", "x.bin", "sign"}, 64, "--from-image is for chips add only"},
      {{"--last", "2", "chips"}, 64, "--last is for history only"},
      {{"chips", "pattern", "extra"}, 64, "unexpected \"extra\""},
      {{"history", "--last", "0"}, 64, "is not a number of commands"},
      {{"--yes", "--from-image", "missing.bin", "chips", "add", "X"},
       4,
       "missing.bin: Can't open file! (No such file or directory)"},
      {{"--yes", "--from-image", "fifo", "chips", "add", "X"}, 4, "fifo: a named pipe (FIFO)"},
      {{"--yes", "--from-image", "", "chips", "add", "X"}, 64, "--from-image: the file name is empty"},
  };
  // The file given to --chipdb does exist and holds a well-formed line, so that case is refused
  // for the option and not for a missing file.
  std::ofstream(Path("own.txt")) << "\"OWN\";\"UOC\";3;65536;65536;9216;0;0;1;2;3;0;1\r\n";
  // Nothing ever writes to this FIFO, so a program that simply opened it for reading would wait
  // forever. The case passes only if the kind of file is checked first.
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  for (const auto& c : cases) {
    const ProgramResult result = Run(c.args);
    std::string line;
    // Joins the arguments for the failure message, which is the only sign of which case went
    // wrong. The loop uses EXPECT, so one failure doesn't hide the cases after it.
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_EQ(result.exitCode, c.exitCode) << line << "\n" << result.err << result.out;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << line << "\n" << result.err;
  }
  EXPECT_FALSE(fs::exists(Table()));

  // Without a terminal and without --yes the question answers NO.
  const ProgramResult declined = Run({"--programmer", unknown, "chips", "add", "NOT-ASKED"});
  EXPECT_EQ(declined.exitCode, 1);
  EXPECT_NE(declined.out.find("Nothing added."), std::string::npos) << declined.out;
  EXPECT_NE(declined.err.find("Add this record to your chip table?"), std::string::npos) << declined.err;
  EXPECT_FALSE(fs::exists(Table()));
  EXPECT_EQ(HistoryLines().back()["outcome"].text, "aborted");

  // For a script: one object on standard output, the rest on standard error.
  const ProgramResult json = Run({"--programmer", unknown, "--yes", "--json", "chips", "add", "SCRIPTED"});
  EXPECT_EQ(json.exitCode, 0) << json.err;
  const JsonValue summary = Json(json.out);
  EXPECT_TRUE(summary["added"].boolean);
  // The signature words are stored in decimal: 0x123, 0x456 and 0x789 become 291, 1110 and 1929,
  // and the fourth stays 0.
  EXPECT_EQ(summary["record"].text, "\"SCRIPTED\";\"UOC\";3;131072;131072;9216;10;1;291;1110;1929;0;15");
  EXPECT_EQ(summary["table"].text, Table().string());
  EXPECT_NE(json.err.find("Added \"SCRIPTED\""), std::string::npos);
  // This run has no --yes, yet it ends with 64 and not with the 1 of a declined question: a name
  // already held is refused ahead of any answer. A refusal still prints a JSON object, so a script
  // can always parse the output.
  const JsonValue refused = Json(Run({"--programmer", unknown, "--json", "chips", "add", "SCRIPTED"}).out);
  EXPECT_FALSE(refused["added"].boolean);
  EXPECT_EQ(refused["exitCode"].number, 64);
}

// Covers the one way to agree that the other tests can't reach, a typed "y". The question is
// looked for in out here, whereas without a terminal it is found in err.
TEST_F(OwnTable, OnATerminalTheRecordIsAddedWhenTheQuestionIsAnsweredYes) {
  const ProgramResult asked = RunProgramOnTerminal(
      KORVANE_CLI_PATH, {"--programmer", "sim:family=leader,words=1/2/3/4", "chips", "add", "TYPED"}, home_,
      "NO [59] (y/N): ", "y\n");
  EXPECT_EQ(asked.exitCode, 0) << asked.out;
  const std::size_t question = asked.out.find("Add this record to your chip table?");
  ASSERT_NE(question, std::string::npos) << asked.out;
  // If the record were never shown, find would give npos, which isn't less than the question's
  // place, so a missing line fails here just as a late one does.
  EXPECT_LT(asked.out.find("\"TYPED\";\"UOC\";1;65536;"), question)
      << "the line is shown before the question";
  EXPECT_NE(Slurp(Table()).find("\"TYPED\";"), std::string::npos);
}

// Puts four things in turn at the table's path: a file with one bad line, a folder, a FIFO, and an
// add aimed at that FIFO. Sign must succeed on the built-in table each time, while the add, which
// needs the user's table, must fail.
TEST_F(OwnTable, ABadLineIsToldWithItsNumberAndTheBuiltInTableStillServes) {
  fs::create_directories(Table().parent_path());
  // The middle record stops after 4 of the 13 fields. The good lines on both sides show that
  // reading goes on past a bad line and doesn't end there.
  std::ofstream(Table(), std::ios::binary) << "\"MINE\";\"UOC\";3;65536;65536;9216;0;0;1;2;3;0;1\r\n"
                                           << "\"BROKEN\";\"UOC\";3;65536\r\n"
                                           << "\"MINE-TOO\";\"UOC\";3;65536;65536;9216;0;0;4;5;6;0;1\r\n";
  const ProgramResult sign = Run({"--programmer", "sim", "sign"});
  EXPECT_EQ(sign.exitCode, 0) << sign.err;
  EXPECT_NE(
      sign.err.find("korvane-cli: " + Table().string() + ": line 2 is not a chip record; it is left out.\n"),
      std::string::npos)
      << sign.err;
  EXPECT_NE(sign.out.find("OM8363H/N3/4, 10 teletext page(s)"), std::string::npos) << sign.out;

  const JsonValue listed = Json(Run({"--json", "chips", "mine"}).out);
  // The lower-case "mine" finds both MINE and MINE-TOO, in the order of the file, and the broken
  // record isn't among them.
  ASSERT_EQ(listed["chips"].items.size(), 2U);
  EXPECT_EQ(listed["chips"].items[1]["name"].text, "MINE-TOO");
  const ProgramResult table = Run({"chips", "om8363h"});
  EXPECT_NE(table.out.find("  built-in\n"), std::string::npos) << table.out;

  // A table that cannot be read at all is told once; the built-in one serves.
  fs::remove(Table());
  fs::create_directory(Table());
  const ProgramResult folder = Run({"--programmer", "sim", "sign"});
  EXPECT_EQ(folder.exitCode, 0);
  EXPECT_NE(
      folder.err.find(Table().string() +
                      ": a folder, not a file. The table is left out; the built-in table still serves."),
      std::string::npos)
      << folder.err;
  EXPECT_NE(folder.out.find("OM8363H/N3/4"), std::string::npos);

  // A FIFO is never opened to wait for a writer: told, and left out.
  fs::remove(Table());
  ASSERT_EQ(::mkfifo(Table().c_str(), 0600), 0);
  const ProgramResult fifo = Run({"--programmer", "sim", "sign"});
  EXPECT_EQ(fifo.exitCode, 0);
  EXPECT_NE(fifo.err.find(Table().string() + ": a named pipe (FIFO)"), std::string::npos) << fifo.err;
  const ProgramResult add = Run({"--programmer", "sim:family=leader,words=0x1212/0x3434/0x5656/0x7878",
                                 "--yes", "chips", "add", "INTO-FIFO"});
  EXPECT_EQ(add.exitCode, 4);
  EXPECT_NE(add.err.find("korvane-cli: " + Table().string() + ": a named pipe (FIFO)"), std::string::npos)
      << add.err;
}

// A shop's records go to another bench: what one exports, the other imports
// into a home of its own, and the chips are named there too.
TEST_F(OwnTable, ExportedRecordsImportedOnACleanHomeNameTheSameChips) {
  const std::string uoc3 = "sim:family=uoc3,words=0x1234/0x5678/0x9ABC/0xDEF0";
  const std::string leader = "sim:family=leader,words=0x1111/0x2222/0x3333/0x4444";
  ASSERT_EQ(Run({"--programmer", uoc3, "--yes", "chips", "add", "SHOP-UOC3"}).exitCode, 0);
  ASSERT_EQ(Run({"--programmer", leader, "--yes", "chips", "add", "SHOP-LEADER"}).exitCode, 0);

  const ProgramResult shown = Run({"chips", "export"});
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_EQ(shown.out, Slurp(Table())) << "only the user's records, as the table holds them";
  ASSERT_EQ(Run({"chips", "export", Path("shop.txt").string()}).exitCode, 0);
  EXPECT_EQ(Slurp(Path("shop.txt")), shown.out);
  // An export never replaces a file unasked.
  EXPECT_EQ(Run({"chips", "export", Path("shop.txt").string()}).exitCode, 1);
  // The name it echoes reaches the terminal without its control bytes.
  std::ofstream(Path("shop\x1b[2J.txt")).put('x');
  const ProgramResult hostile = Run({"chips", "export", Path("shop\x1b[2J.txt").string()});
  EXPECT_EQ(hostile.exitCode, 1);
  EXPECT_EQ(hostile.err.find('\x1b'), std::string::npos) << hostile.err;
  EXPECT_NE(hostile.err.find("shop?[2J.txt exists"), std::string::npos) << hostile.err;

  // The second home lies inside the first, so TearDown removes both. The program runs in that
  // folder, which is why shop.txt is passed with its full path.
  const fs::path bench = home_ / "bench";
  fs::create_directories(bench);
  const auto onBench = [&](const std::vector<std::string>& args) {
    return RunProgram(KORVANE_CLI_PATH, args, bench);
  };
  const ProgramResult dry = onBench({"chips", "import", Path("shop.txt").string(), "--dry-run"});
  ASSERT_EQ(dry.exitCode, 0) << dry.err;
  // Each listed record starts a line of its own with two blanks, so the pattern counts records and
  // not other mentions of the names.
  EXPECT_EQ(Count(dry.out, "\n  \"SHOP-"), 2U) << dry.out;
  EXPECT_FALSE(fs::exists(bench / "config" / "Talvik" / "Korvane" / "chips.txt"));
  // Without a terminal the question answers NO.
  EXPECT_EQ(onBench({"chips", "import", Path("shop.txt").string()}).exitCode, 1);
  EXPECT_FALSE(fs::exists(bench / "config" / "Talvik" / "Korvane" / "chips.txt"));
  const ProgramResult imported = onBench({"--yes", "chips", "import", Path("shop.txt").string()});
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  // Equal bytes mean that the import changed neither the order, the number format nor the line
  // ends of the records.
  EXPECT_EQ(Slurp(bench / "config" / "Talvik" / "Korvane" / "chips.txt"), shown.out);
  for (const auto& [programmer, name] : {std::pair{uoc3, "SHOP-UOC3"}, std::pair{leader, "SHOP-LEADER"}}) {
    const ProgramResult sign = onBench({"--programmer", programmer, "--json", "sign"});
    EXPECT_EQ(sign.exitCode, 0) << sign.err;
    EXPECT_TRUE(Holds(Json(sign.out)["chips"], name)) << sign.out;
  }
}

// Feeds one file with every kind of line an import can meet and checks that a bad or refused line
// neither stops the rest nor turns the exit code into a failure.
TEST_F(OwnTable, ImportSkipsWhatIsHeldRefusesANameWithOtherWordsAndNamesBadLines) {
  const std::string uoc3 = "sim:family=uoc3,words=0x1234/0x5678/0x9ABC/0xDEF0";
  ASSERT_EQ(Run({"--programmer", uoc3, "--yes", "chips", "add", "HELD"}).exitCode, 0);
  const std::string held = Slurp(Table());
  std::string other = held;
  // 4660 is 0x1234, the first signature word of the chip above, in the table's decimal form.
  // Changing it to 4661 gives a record with the same name but another word, which is a clash and
  // not a duplicate.
  other.replace(other.find("4660"), 4, "4661");  // HELD with other words
  const std::string fresh = "\"FRESH\";\"TDA11XXX\";6;131072;131072;16384;10;1;1;2;3;4;10\r\n";
  // The same record twice in the file is added once; a built-in name with
  // other words is refused too.
  const std::string file = held + "not a record\r\n" + other + fresh + fresh +
                           "\"om8363h/n3/4\";\"UOC\";3;98304;98304;9216;10;1;1;2;3;0;15\r\n";
  {
    std::ofstream out(Path("in.txt"), std::ios::binary);
    out << file;
  }
  const ProgramResult result = Run({"--yes", "chips", "import", Path("in.txt").string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.err.find("in.txt: line 2 is no chip record; skipped."), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("Already held, skipped: \"HELD\";"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("Refused: a record named \"HELD\" is held with other signature words: \"HELD\";"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("Refused: a record named \"om8363h/n3/4\""), std::string::npos) << result.err;
  EXPECT_EQ(Count(result.err, "Already held"), 2U) << "the second FRESH is held by the first: " << result.err;
  EXPECT_NE(result.out.find("Added 1 record(s)"), std::string::npos) << result.out;
  // The new record is appended behind the old content, which stays byte for byte the same.
  EXPECT_EQ(Slurp(Table()), held + fresh);
}

// Runs six commands, of which four must leave a line: a read, a write, a declined write and a read
// cut short. The expected lines follow the order of the runs, so a command put in between needs
// its own row or must write no history.
TEST_F(OwnTable, HistoryTellsEachCommandWithItsFilesDigest) {
  ASSERT_EQ(Run({"--programmer", "sim", "read", "dump.bin"}).exitCode, 0);
  std::string image = Slurp(Path("dump.bin"));
  image[0x100] = 0x42;
  std::ofstream(Path("test.bin"), std::ios::binary) << image;
  ASSERT_EQ(Run({"--programmer", "sim", "--yes", "write", "test.bin"}).exitCode, 0);
  // A smaller code memory than the image's asks whether to go on: no terminal answers NO.
  ASSERT_EQ(
      Run({"--programmer", "sim", "--no-autoset", "--chip", "uoc", "--code-size", "64K", "write", "test.bin"})
          .exitCode,
      1)
      << "declined: the image is larger than the chip";
  ASSERT_EQ(Run({"--programmer", "sim:faults=unplug@block3", "read", "cut.bin"}).exitCode, 3);
  ASSERT_EQ(Run({"info", "dump.bin"}).exitCode, 0) << "reads a file only: no line";
  ASSERT_EQ(Run({"--programmer", "sim", "programmers"}).exitCode, 0) << "touches no chip: no line";

  const std::vector<JsonValue> lines = HistoryLines();
  ASSERT_EQ(lines.size(), 4U);
  const struct {
    const char* command;
    const char* outcome;
    const char* file;
  } expected[] = {{"read", "completed", "dump.bin"},
                  {"write", "completed", "test.bin"},
                  {"write", "aborted", "test.bin"},
                  {"read", "failed", "cut.bin"}};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const JsonValue& line = lines[i];
    EXPECT_EQ(line["program"].text, "korvane-cli");
    EXPECT_EQ(line["command"].text, expected[i].command) << i;
    EXPECT_EQ(line["outcome"].text, expected[i].outcome) << i;
    EXPECT_EQ(line["file"]["name"].text, Path(expected[i].file).string()) << i;
    EXPECT_EQ(line["programmer"].text, "00000001");
    EXPECT_EQ(line["chip"].text, "uoc");
    // With Autoset off the chip type is the user's: the scan names no record.
    if (i != 2) {
      EXPECT_TRUE(Holds(line["records"], "OM8363H/N3/4")) << i;
    }
    EXPECT_EQ(line["mismatches"]["code"].number, 0);
    EXPECT_EQ(line["time"].text.size(), 25U) << line["time"].text;
    EXPECT_TRUE(line.Has("durationMs"));
  }
  EXPECT_EQ(lines[1]["file"]["sha256"].text, DigestOf(Path("test.bin")));
  EXPECT_EQ(lines[1]["file"]["size"].number, static_cast<double>(image.size()));
  EXPECT_EQ(lines[2]["file"]["sha256"].text, DigestOf(Path("test.bin"))) << "the declined write's image";
  // The line still carries the name of the file that was asked for, checked in the loop above;
  // null marks that there is no size, where 0 would read as an empty file.
  EXPECT_EQ(lines[3]["file"]["size"].kind, JsonValue::Kind::kNull) << "the failed read saved nothing";
  EXPECT_TRUE(Holds(lines[0]["written"], Path("dump.bin").string()));

  const ProgramResult shown = Run({"history", "--last", "2"});
  EXPECT_EQ(shown.exitCode, 0);
  // Three line breaks are the heading and the two entries asked for. Those are the declined write
  // and the failed read, so the aborted line looked for below must be among them. The listing
  // shows the bare file name and the first 12 digits of the digest.
  EXPECT_EQ(Count(shown.out, "\n"), 3U) << shown.out;
  EXPECT_EQ(shown.out.rfind("TIME", 0), 0U) << shown.out;
  EXPECT_NE(shown.out.find("aborted          test.bin sha256:" + DigestOf(Path("test.bin")).substr(0, 12)),
            std::string::npos)
      << shown.out;
  const JsonValue json = Json(Run({"--json", "history"}).out);
  ASSERT_EQ(json["entries"].items.size(), 4U);
  EXPECT_EQ(json["entries"].items[3]["outcome"].text, "failed");
}

// Eight threads start three runs each, one after the other, so up to eight processes append to one
// history at a time. All 24 lines must be there and parse, which fails if a line is lost or two
// are mixed.
TEST_F(OwnTable, CommandsRunAtOnceAddWholeLines) {
  // Every run has a home of its own but all share one state folder.
  fs::create_directories(Path("state"));
  constexpr int kRuns = 8;
  std::vector<std::thread> runs;
  for (int i = 0; i < kRuns; ++i) {
    const fs::path home = Path("run" + std::to_string(i));
    fs::create_directories(home);
    fs::create_directory_symlink(Path("state"), home / "state");
    // The home is captured by value, because the loop's variable is gone before the thread is done
    // with it.
    runs.emplace_back([home] {
      for (int k = 0; k < 3; ++k) RunProgram(KORVANE_CLI_PATH, {"--programmer", "sim", "sign"}, home);
    });
  }
  for (std::thread& run : runs) run.join();
  const std::vector<JsonValue> lines = HistoryLines();
  EXPECT_EQ(lines.size(), 3U * kRuns);
  for (const JsonValue& line : lines) EXPECT_EQ(line["outcome"].text, "completed");
}

// Sharing the table means that each add changes a file others are changing too. An add that wrote
// back an older copy would drop a neighbour's record, and its name would be missing from the list.
TEST_F(OwnTable, AddsRunAtOnceKeepEveryRecord) {
  const std::string leader = "sim:family=leader,words=0x1212/0x3434/0x5656/0x7878";
  ASSERT_EQ(Run({"--programmer", leader, "--no-autoset", "--chip", "leader", "read", "leader.bin"}).exitCode,
            0);
  // Every run has a home of its own but all share one table.
  fs::create_directories(Path("config"));
  constexpr int kRuns = 8;
  std::vector<std::thread> runs;
  for (int i = 0; i < kRuns; ++i) {
    const fs::path home = Path("add" + std::to_string(i));
    fs::create_directories(home);
    fs::create_directory_symlink(Path("config"), home / "config");
    runs.emplace_back([this, home, i] {
      RunProgram(KORVANE_CLI_PATH,
                 {"--yes", "--from-image", Path("leader.bin").string(), "chips", "add",
                  "AT-ONCE-" + std::to_string(i)},
                 home);
    });
  }
  for (std::thread& run : runs) run.join();
  const std::string listed = Run({"chips", "AT-ONCE-*"}).out;
  // With eight runs the numbers have one digit, so no name is the beginning of another. From
  // eleven on, "AT-ONCE-1" would also be found within "AT-ONCE-10" and a lost record could go
  // unnoticed.
  for (int i = 0; i < kRuns; ++i) {
    EXPECT_NE(listed.find("AT-ONCE-" + std::to_string(i)), std::string::npos) << listed;
  }
}

// Every run finds the name free if it looks early enough, so the test passes only if the name is
// still checked against the table as it stands when the record goes in. One run ends with 0 and
// the other seven with 64.
TEST_F(OwnTable, AddsOfOneNameAtOnceGiveOneRecord) {
  const std::string leader = "sim:family=leader,words=0x1212/0x3434/0x5656/0x7878";
  fs::create_directories(Path("config"));
  constexpr int kRuns = 8;
  std::vector<std::thread> runs;
  // Sized before the threads start, so the vector never moves its elements, and each thread writes
  // only to its own. That needs no lock, and the results are read after all threads are joined.
  std::vector<ProgramResult> results(kRuns);
  for (int i = 0; i < kRuns; ++i) {
    const fs::path home = Path("add" + std::to_string(i));
    fs::create_directories(home);
    fs::create_directory_symlink(Path("config"), home / "config");
    runs.emplace_back([&leader, home, i, &results] {
      results[i] =
          RunProgram(KORVANE_CLI_PATH, {"--programmer", leader, "--yes", "chips", "add", "SAME"}, home);
    });
  }
  for (std::thread& run : runs) run.join();
  EXPECT_EQ(Count(Slurp(Table()), "\"SAME\""), 1U) << Slurp(Table());
  int added = 0;
  for (const ProgramResult& result : results) {
    if (result.exitCode == 0) {
      ++added;
    } else {
      EXPECT_EQ(result.exitCode, 64);
      EXPECT_NE(result.err.find("already holds a record named \"SAME\""), std::string::npos) << result.err;
    }
  }
  EXPECT_EQ(added, 1);
}

TEST_F(OwnTable, AHistoryThatCannotBeWrittenWarnsOnceAndTheCommandSucceeds) {
  // A plain file named "state" makes it impossible to create the folder below it. The warning goes
  // to standard error, so the JSON on standard output still parses.
  std::ofstream(Path("state")) << "a file where the folder should be";
  const ProgramResult sign = Run({"--programmer", "sim", "--json", "sign"});
  EXPECT_EQ(sign.exitCode, 0);
  EXPECT_EQ(Json(sign.out)["outcome"].text, "completed");
  EXPECT_EQ(Count(sign.err, "can't write the history to " + History().string()), 1U) << sign.err;
  EXPECT_NE(sign.err.find("The command is not affected."), std::string::npos);
}

}  // namespace
}  // namespace korvane::e2e
