// korvane-cli run as a user types it, against the simulated programmer: every
// command for every family, the exit code of each outcome, the JSON summary,
// the questions without a terminal, the presets' checks and the locking.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "host/programmer_lock.h"

namespace korvane::e2e {
namespace {

namespace fs = std::filesystem;

// One row of the parameter list. The two spellings are kept apart because they can differ, as with
// "painter1" for the simulator and "painter-1" for the chip type.
struct Family {
  const char* sim;   // family= of the simulator
  const char* chip;  // --chip and the summary's chip type
};

// CliRun already supplies the fixture, so the parameter comes in through the interface class. Each
// family then gets a fresh fixture, and no files pass from one family to the next.
class EveryFamily : public CliRun, public ::testing::WithParamInterface<Family> {};

// Sign, Read, Blank, File info, Write, Verify and Erase on a chip of each
// family, checking what each left in the chip and in the files.
TEST_P(EveryFamily, EachCommandDoesWhatItSaysOnTheChip) {
  const Family family = GetParam();
  const std::string programmer = std::string("sim:family=") + family.sim;
  const std::vector<std::string> base{"--programmer", programmer};
  // Takes the arguments by value, puts the programmer option in front and hands the list back. The
  // runs below thus all use the same family, and a call lists only what is special to it.
  const auto with = [&](std::vector<std::string> args) {
    args.insert(args.begin(), base.begin(), base.end());
    return args;
  };

  // Sign comes first, and its summary is kept: the chip name it finds is needed again at the end,
  // where the refused Erase has to name the same chip.
  ProgramResult sign = Run(with({"--json", "sign"}));
  ASSERT_EQ(sign.exitCode, 0) << sign.err << sign.out;
  const JsonValue signSummary = Summary(sign);
  EXPECT_EQ(signSummary["outcome"].text, "completed");
  // There must be a single match, so the scan may not take the chip for a member of a second
  // family. The list of names may be longer, as several table records can hold the same words.
  ASSERT_EQ(signSummary["matches"].items.size(), 1U) << sign.out;
  EXPECT_EQ(signSummary["matches"].items[0]["chip"].text, family.chip);
  ASSERT_FALSE(signSummary["chips"].items.empty()) << sign.out;
  EXPECT_NE(signSummary["log"].text.find(signSummary["chips"].items[0].text), std::string::npos)
      << "the names are those the report shows";
  EXPECT_NE(signSummary["log"].text.find("READ CHIP SIGNATURE\n"), std::string::npos);

  ProgramResult read = Run(with({"read", "dump.bin"}));
  ASSERT_EQ(read.exitCode, 0) << read.err << read.out;
  EXPECT_EQ(read.out.find('\r'), std::string::npos) << "CR LF must reach the terminal as LF";
  const std::vector<unsigned char> dump = Bytes(Path("dump.bin"));
  // Guards the fixed offsets used below, which reach up to 0x10F. A dump that is too short ends
  // the test here instead of being indexed past its end.
  ASSERT_GT(dump.size(), 0x200U);

  // Each run is a new process with a new simulated chip, so this one is blank whatever was done
  // before. Content passes from run to run only through --sim-save and --sim-image.
  EXPECT_EQ(Run(with({"blank"})).exitCode, 0) << "a new simulated chip is erased";
  EXPECT_EQ(Run(with({"info", "dump.bin"})).exitCode, 0);

  // A test image: the chip as read, with a pattern at the start of its code.
  std::vector<unsigned char> image = dump;
  // Writes 0x00, 0x11, 0x22 and so on up to 0x11 * 15 = 0xFF, which still fits a byte. The last
  // value equals an erased cell, so the first fifteen are the ones that make the chip differ.
  for (std::size_t i = 0; i < 16; ++i) image[0x100 + i] = static_cast<unsigned char>(0x11 * i);
  Store(Path("test.bin"), image);
  // --sim-save is what carries the written chip over to the Verify, Blank and Erase runs further
  // down.
  ProgramResult write = Run(with({"--yes", "--sim-save", "chip.bin", "write", "test.bin"}));
  ASSERT_EQ(write.exitCode, 0) << write.err << write.out;
  const std::vector<unsigned char> chip = Bytes(Path("chip.bin"));
  // std::equal below reads chip bytes 0x100 to 0x10F without a bound of its own, so the saved chip
  // must be at least 0x110 bytes long.
  ASSERT_GE(chip.size(), 0x110U);
  EXPECT_TRUE(std::equal(image.begin() + 0x100, image.begin() + 0x110, chip.begin() + 0x100))
      << "the write must leave the pattern in the chip";

  // The saved chip is loaded and compared with the image it was written from. This covers the
  // whole Verify path, where the comparison above looked at sixteen bytes only.
  ProgramResult verify = Run(with({"--sim-image", "chip.bin", "--json", "verify", "test.bin"}));
  EXPECT_EQ(verify.exitCode, 0) << verify.out;
  EXPECT_EQ(Summary(verify)["outcome"].text, "completed");

  // The same chip against the dump taken before the pattern. The two differ in the code memory, so
  // a Verify that passes everything would be found out here.
  ProgramResult differs = Run(with({"--sim-image", "chip.bin", "--json", "verify", "dump.bin"}));
  EXPECT_EQ(differs.exitCode, 2) << differs.out;
  const JsonValue differsSummary = Summary(differs);
  // Either outcome is accepted, since the test is about differences being found and not about how
  // many are listed before a family's check gives up. The exit code is 2 in both cases.
  EXPECT_TRUE(differsSummary["outcome"].text == "differences" ||
              differsSummary["outcome"].text == "too-many-errors")
      << differs.out;
  EXPECT_GT(differsSummary["mismatches"]["code"].number, 0) << differs.out;

  // The pattern is still in the saved chip, so the check that passed on a new chip must now fail,
  // with the same exit code as a Verify that finds differences.
  EXPECT_EQ(Run(with({"--sim-image", "chip.bin", "blank"})).exitCode, 2);

  // --yes is given so that the outcome depends on the chip and not on an unanswered question.
  // --sim-save records the chip even when the Erase is refused, which allows the comparison below.
  ProgramResult erase = Run(
      with({"--chip", family.chip, "--sim-image", "chip.bin", "--sim-save", "erased.bin", "--yes", "erase"}));
  // The field is a C string, so it is made a std::string first; == on two pointers would compare
  // addresses and not text.
  if (std::string(family.chip) == "uoc3") {
    EXPECT_EQ(erase.exitCode, 0) << erase.out;
    // The erased chip checks blank; its identification words are skipped by the check.
    EXPECT_EQ(Run(with({"--no-autoset", "--chip", "uoc3", "--sim-image", "erased.bin", "blank"})).exitCode,
              0);
  } else {
    // Only UOC-III / UOC-V can be erased. With Autoset on, the scan finds the
    // chip first: the command ends as aborted, naming the chip found, and
    // the chip is left as it was.
    EXPECT_EQ(erase.exitCode, 1) << erase.out << erase.err;
    EXPECT_NE(erase.err.find("can't be erased; only UOC-III / UOC-V chips are"), std::string::npos)
        << erase.err;
    // The message has to name the chip from the first Sign, so the user sees which chip stands in
    // the way and not just that one does.
    EXPECT_NE(erase.err.find(signSummary["chips"].items[0].text), std::string::npos) << erase.err;
    EXPECT_EQ(erase.out.find("Operation complete."), std::string::npos) << erase.out;
    EXPECT_EQ(Bytes(Path("erased.bin")), Bytes(Path("chip.bin")));
    // Without Autoset the chip type is known up front: refused before any chip access.
    const ProgramResult refused = Run(with({"--no-autoset", "--chip", family.chip, "erase"}));
    // The type given on the command line settles the matter here, so it is a usage error with code
    // 64 and an empty log. With Autoset the refusal comes only after the scan, and the code is 1.
    EXPECT_EQ(refused.exitCode, 64) << refused.out;
    EXPECT_TRUE(refused.out.empty()) << refused.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Families, EveryFamily,
                         ::testing::Values(Family{"uoc", "uoc"}, Family{"painter1", "painter-1"},
                                           Family{"painter2", "painter-2"}, Family{"leader", "leader"},
                                           Family{"uoc3", "uoc3"}, Family{"top-painter", "top-painter"},
                                           Family{"top-fighter", "top-fighter"}),
                         [](const ::testing::TestParamInfo<Family>& info) {
                           // GoogleTest takes only letters, digits and underscores in the name of
                           // a parameter, so "top-painter" becomes "top_painter". The names must
                           // also stay different from each other, or the suite can't be
                           // registered.
                           std::string name = info.param.sim;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

// The codes fall into groups: 64 for arguments that can't be used, 4 for files, 3 for the
// programmer or its link, and 5 for a socket where no chip was found. A script depends on these
// numbers, so a new failure should join the group it belongs to.
TEST_F(CliRun, ExitCodesOfTheOutcomes) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* says;  // on standard error, or nullptr
  };
  Store(Path("small.bin"), std::vector<unsigned char>(16, 0xFF));
  // A well-formed record whose code size is 4294967295, the largest unsigned 32-bit value. The
  // simulator must hold it against the family's limit of 131072 bytes before it makes memory of
  // that size.
  const std::string huge = "\"CODEHUGE\";\"UOC\";3;4294967295;4294967295;9216;10;1;1919;758;546;0;15\n";
  Store(Path("huge.txt"), std::vector<unsigned char>(huge.begin(), huge.end()));
  const Case cases[] = {
      {{"--programmer", "sim", "--chip", "uoc", "--code-size", "256K", "read", "x.bin"},
       64,
       "UOC / UOC+ does not offer \"256K\"; offered: 32K, 48K, 64K, 96K, 128K."},
      {{"--programmer", "sim", "--chip", "leader", "--area", "code", "sign"}, 64, "offered: all."},
      {{"--programmer", "sim", "--bogus", "sign"}, 64, "--bogus"},
      {{"--programmer", "sim:nonsense=1", "sign"}, 64, "nonsense"},
      // A table record no chip of its family could be: refused before any memory is made.
      {{"--programmer", "sim:chip=CODEHUGE", "--chipdb", "huge.txt", "sign"},
       64,
       "chip-table record 'CODEHUGE': its code size 4294967295 is above the 131072 bytes"},
      {{"--programmer", "sim", "write", "missing.bin"}, 4, nullptr},
      {{"--programmer", "sim", "read", "no-such-folder/x.bin"}, 4, nullptr},
      {{"--programmer", "sim", "--chipdb", "missing.txt", "sign"}, 4, "missing.txt"},
      {{"--programmer", "sim", "--sim-image", "missing.bin", "sign"}, 4, "missing.bin"},
      {{"--programmer", "sim:faults=unplug@block3", "read", "cut.bin"}, 3, nullptr},
      // A chip that stops answering in the middle of a read.
      {{"--programmer", "sim:family=leader,faults=unplug@block2", "read", "cut.bin"}, 3, nullptr},
      {{"--programmer", "sim", "--serial", "00000009", "sign"},
       3,
       "no programmer with serial number 00000009"},
      // Autoset finds no chip in the socket, or none of the groups scanned for.
      {{"--programmer", "sim:faults=emptysocket", "read", "none.bin"},
       5,
       "Read: no chip answered; the socket looks empty."},
      {{"--programmer", "sim:family=leader", "--scan", "uoc", "read", "none.bin"}, 5, nullptr},
      {{"--programmer", "sim:faults=emptysocket", "sign"}, 5, "nothing answered the signature read"},
  };
  for (const Case& c : cases) {
    const ProgramResult result = Run(c.args);
    // The arguments are joined for the failure text, as the rows have no names.
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_EQ(result.exitCode, c.exitCode) << line << "\n" << result.err << result.out;
    // Rows with nullptr fix only the exit code. The pointer must be tested first, because find()
    // needs a real string.
    if (c.says != nullptr) {
      EXPECT_NE(result.err.find(c.says), std::string::npos) << line << "\n" << result.err;
    }
  }
  // Checked after all rows: a Read that was refused, found no chip or lost its link must leave no
  // file, so a script never takes a leftover for a good dump.
  EXPECT_FALSE(fs::exists(Path("x.bin")));
  EXPECT_FALSE(fs::exists(Path("none.bin")));
  EXPECT_FALSE(fs::exists(Path("cut.bin")));
}

// Without --json a refused run leaves standard output empty. With it the summary must still come
// out, so a script that parses each run gets an outcome and an error text here too.
TEST_F(CliRun, ADumpThatCannotBeSavedIsRefusedBeforeTheChipIsTouched) {
  const ProgramResult result = Run({"--programmer", "sim", "--json", "read", "no-such-folder/x.bin"});
  EXPECT_EQ(result.exitCode, 4);
  const JsonValue summary = Summary(result);
  // The outcome a file failing under the command gives.
  EXPECT_EQ(summary["outcome"].text, "file-failed");
  EXPECT_NE(summary["error"].text.find("can't write no-such-folder/x.bin: No such file or directory"),
            std::string::npos)
      << result.out;
  EXPECT_FALSE(summary.Has("log")) << "no command ran";
}

// Here the failure comes in the middle of the transfer, so the command has run and the summary
// holds its log, in contrast to a run that is refused beforehand.
TEST_F(CliRun, ALinkFailureIsReportedInTheLogAndTheSummary) {
  const ProgramResult result = Run({"--programmer", "sim:faults=unplug@block3", "--json", "read", "cut.bin"});
  EXPECT_EQ(result.exitCode, 3);
  const JsonValue summary = Summary(result);
  EXPECT_EQ(summary["outcome"].text, "failed");
  // Only "not zero" is asked for, together with a text that isn't empty. The exact status number
  // is left to the link.
  EXPECT_NE(summary["linkStatus"].number, 0);
  EXPECT_FALSE(summary["linkStatusText"].text.empty());
  EXPECT_NE(summary["log"].text.find("Fatal error! "), std::string::npos) << summary["log"].text;
  EXPECT_FALSE(fs::exists(Path("cut.bin"))) << "a failed read must not leave a partial dump";
}

TEST_F(CliRun, WithoutATerminalQuestionsAnswerNoUnlessYesIsGiven) {
  ASSERT_EQ(Run({"--programmer", "sim", "read", "dump.hex"}).exitCode, 0);
  // Kept as the reference for the end of the test. Two reads of the same blank simulated chip give
  // the same bytes, so a confirmed overwrite must bring back exactly this content.
  const std::vector<unsigned char> before = Bytes(Path("dump.hex"));
  Store(Path("dump.hex"), {'k', 'e', 'e', 'p'});

  // The answer is known to be NO before the chip is read: the run is refused at once.
  const ProgramResult declined = Run({"--programmer", "sim", "read", "dump.hex"});
  // The code is 4, for a file that can't be written, and not the 1 of a question answered NO,
  // because the question is never put.
  EXPECT_EQ(declined.exitCode, 4) << declined.out;
  EXPECT_TRUE(declined.out.empty()) << "the chip was not read: " << declined.out;
  EXPECT_NE(declined.err.find("dump.hex exists and there is no terminal to ask"), std::string::npos)
      << declined.err;
  EXPECT_EQ(Bytes(Path("dump.hex")), (std::vector<unsigned char>{'k', 'e', 'e', 'p'})) << "NO keeps the file";

  // --yes lifts the early refusal, so the chip is read and the question is answered in the log,
  // where "Yes. " must show up.
  const ProgramResult confirmed = Run({"--programmer", "sim", "--yes", "--json", "read", "dump.hex"});
  EXPECT_EQ(confirmed.exitCode, 0) << confirmed.out;
  const JsonValue summary = Summary(confirmed);
  EXPECT_NE(summary["log"].text.find("Yes. "), std::string::npos);
  ASSERT_EQ(summary["filesWritten"].items.size(), 1U) << confirmed.out;
  // Only the last part of the path is compared, so the summary may report the file with or without
  // its folder.
  EXPECT_EQ(fs::path(summary["filesWritten"].items[0].text).filename(), "dump.hex");
  EXPECT_EQ(Bytes(Path("dump.hex")), before);
}

TEST_F(CliRun, OnATerminalTheQuestionIsAskedWithItsCountdown) {
  ASSERT_EQ(Run({"--programmer", "sim", "read", "dump.bin"}).exitCode, 0);
  const std::vector<unsigned char> before = Bytes(Path("dump.bin"));
  // Short, known content takes the place of the dump, so the comparison at the end shows whether
  // the file was really replaced.
  Store(Path("dump.bin"), {'o', 'l', 'd'});
  // The answer is tied to the text of the prompt, in which NO is the default and the countdown
  // stands at 59. Input sent before the question appears would not show that the question itself
  // takes it.
  const ProgramResult asked = RunProgramOnTerminal(
      KORVANE_CLI_PATH, {"--programmer", "sim", "read", "dump.bin"}, home_, "NO [59] (y/N): ", "y\n");
  EXPECT_EQ(asked.exitCode, 0) << asked.out;
  EXPECT_NE(asked.out.find("File already exist!"), std::string::npos) << asked.out;
  // The log's line waits above the question; the answer's echo follows it.
  const std::size_t question = asked.out.find("NO [59] (y/N): y");
  ASSERT_NE(question, std::string::npos) << asked.out;
  // The line ends in \r\n because the output passes through a terminal. If the log line were
  // missing, find() would give npos, which is larger than any position, and the check would fail
  // as it should.
  EXPECT_LT(asked.out.find("File exist, overwrite? \r\n"), question) << asked.out;
  // The search starts at the question, so only text that came after the typed answer counts.
  EXPECT_NE(asked.out.find("Yes. ", question), std::string::npos) << asked.out;
  EXPECT_NE(asked.out.find("Completed.", question), std::string::npos) << asked.out;
  EXPECT_EQ(Bytes(Path("dump.bin")), before) << "YES typed on the terminal replaces the file";
}

TEST_F(CliRun, CtrlCEndsAWaitingQuestionAsABreak) {
  ASSERT_EQ(Run({"--programmer", "sim", "read", "dump.bin"}).exitCode, 0);
  Store(Path("dump.bin"), {'o', 'l', 'd'});
  // Ctrl-C typed on the terminal raises SIGINT, as the operator's Break.
  const ProgramResult stopped = RunProgramOnTerminal(
      KORVANE_CLI_PATH, {"--programmer", "sim", "read", "dump.bin"}, home_, "NO [59] (y/N): ", "\x03");
  // 128 + 2, the code of a Break by SIGINT, the same as when a running transfer is stopped. A
  // plain NO would not give this code.
  EXPECT_EQ(stopped.exitCode, 130);
  EXPECT_NE(stopped.out.find("Break was pressed!!!"), std::string::npos);
  EXPECT_EQ(Bytes(Path("dump.bin")), (std::vector<unsigned char>{'o', 'l', 'd'}));
}

TEST_F(CliRun, DumpSavesThePreparedImageAndLeavesTheChipAlone) {
  ASSERT_EQ(Run({"--programmer", "sim", "read", "dump.bin"}).exitCode, 0);
  std::vector<unsigned char> image = Bytes(Path("dump.bin"));
  // Makes the image differ from the blank chip at one known place, so that the prepared file and
  // the chip can be told apart below.
  image[0x100] = 0x42;
  Store(Path("test.bin"), image);
  // --dump turns the Write into a save of the image that would have been written. --sim-save is
  // added to look at the chip afterwards, and --yes rules out that it was spared by an unanswered
  // question.
  const ProgramResult result = Run({"--programmer", "sim", "--yes", "--dump", "prepared.bin", "--sim-save",
                                    "chip.bin", "write", "test.bin"});
  EXPECT_EQ(result.exitCode, 0) << result.err << result.out;
  // A fatal check, since the next line indexes the file's bytes and would read outside an empty
  // vector if it were missing.
  ASSERT_TRUE(fs::exists(Path("prepared.bin")));
  EXPECT_EQ(Bytes(Path("prepared.bin"))[0x100], 0x42);
  EXPECT_EQ(Bytes(Path("chip.bin"))[0x100], 0xFF) << "the chip was not to be written";
}

// The same command runs without and then with --save-settings, so the option alone decides whether
// the settings file appears. An ordinary run must not change what later runs take as their
// defaults.
TEST_F(CliRun, SettingsChangeOnlyWhenAskedTo) {
  const fs::path store = Path("config") / "Talvik" / "Korvane" / "CFGDATA";
  ASSERT_EQ(Run({"--programmer", "sim:family=leader", "--chip", "leader", "sign"}).exitCode, 0);
  EXPECT_FALSE(fs::exists(store));
  ASSERT_EQ(
      Run({"--programmer", "sim:family=leader", "--chip", "leader", "--save-settings", "sign"}).exitCode, 0);
  ASSERT_TRUE(fs::exists(store));
  EXPECT_EQ(Bytes(store).size(), 538U);
  EXPECT_EQ(Bytes(store)[0], 4) << "the chip type saved is UOC-Leader";
  // The saved chip type is now the default: an offered-size check uses it.
  const ProgramResult later = Run({"--programmer", "sim", "--code-size", "128K", "sign"});
  // The third run names no chip type. That 128K is refused for UOC-Leader shows that the type came
  // from the saved record, and that sizes are checked against it before the chip is used.
  EXPECT_EQ(later.exitCode, 64);
  EXPECT_NE(later.err.find("UOC-Leader does not offer \"128K\"; offered: 64K."), std::string::npos)
      << later.err;
}

TEST_F(CliRun, OneProcessPerProgrammerButTwoProgrammersSideBySide) {
  // This test process holds the first programmer, as a running CLI or GUI would.
  ProgrammerLock held;
  // Locks() must be the place where the started program looks for its locks; otherwise it would
  // not see this one. The lock object lives until the end of the test, so all three runs below
  // meet it.
  ASSERT_EQ(held.Acquire("00000001", Locks()), LockStatus::kOk);

  // With no --serial the run goes for the first programmer, 00000001, which is the one held. It
  // must stop with code 3 and not move on to the free one by itself.
  const ProgramResult refused = Run({"--programmer", "sim:count=2", "sign"});
  EXPECT_EQ(refused.exitCode, 3);
  // The pid is that of this test process, so the message must name the real holder and not just
  // say that the programmer is busy.
  EXPECT_NE(
      refused.err.find("programmer 00000001 is in use by another process (pid " + std::to_string(::getpid())),
      std::string::npos)
      << refused.err;
  EXPECT_TRUE(refused.out.empty()) << "a refused run touches no chip: " << refused.out;

  // The lock counts for one serial number only: with 00000002 the run goes through while 00000001
  // is still held.
  const ProgramResult second = Run({"--programmer", "sim:count=2", "--serial", "00000002", "--json", "sign"});
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(Summary(second)["outcome"].text, "completed");

  // Listing succeeds even though one programmer is locked. That one gets the reason in place of
  // its version and buffer size, which are shown for the free one.
  const ProgramResult listed = Run({"--programmer", "sim:count=2", "programmers"});
  EXPECT_EQ(listed.exitCode, 0);
  EXPECT_NE(listed.out.find("00000001                 in use by another process"), std::string::npos)
      << listed.out;
  EXPECT_NE(listed.out.find("00000002                 version 1  buffer 2400 bytes"), std::string::npos)
      << listed.out;
}

TEST_F(CliRun, ChipsListsTheTableOrTheMatchingRecords) {
  // Every record of the table, none lost: one a line.
  std::ifstream table(fs::path(KORVANE_SOURCE_DIR) / "src" / "chipdb" / "chips.txt", std::ios::binary);
  std::size_t records = 0;
  // A line with a semicolon counts as one record, and other lines add 0. The count comes from the
  // source file itself, so a new record needs no change here.
  for (std::string line; std::getline(table, line);) records += line.find(';') != std::string::npos ? 1 : 0;
  const ProgramResult all = Run({"--json", "chips"});
  ASSERT_EQ(all.exitCode, 0);
  EXPECT_EQ(Summary(all)["chips"].items.size(), records);

  // The pattern reaches the program as typed, with no shell to expand the star. Small letters are
  // used on purpose, as the names in the table have capitals.
  const ProgramResult some = Run({"--json", "chips", "om83*"});
  ASSERT_EQ(some.exitCode, 0);
  const JsonValue matched = Summary(some);
  ASSERT_FALSE(matched["chips"].items.empty());
  // rfind with position 0 can only match at the very start, so it gives 0 for a name that begins
  // with OM83 and npos for others, even if the text stands further on.
  for (const JsonValue& chip : matched["chips"].items) EXPECT_EQ(chip["name"].text.rfind("OM83", 0), 0U);
  const ProgramResult part = Run({"chips", "n3/a"});
  EXPECT_NE(part.out.find("OM8370PS/N3/A"), std::string::npos) << "a part of the name, any case";
  // A name without the given part must be missing from the list; otherwise printing the whole
  // table would pass the check above.
  EXPECT_EQ(part.out.find("OM8363H"), std::string::npos);

  const ProgramResult none = Run({"chips", "no-such-chip"});
  // An empty result is an answer and not an error, so the code is 0. A script has to look at the
  // text or the list to learn that nothing matched.
  EXPECT_EQ(none.exitCode, 0);
  EXPECT_NE(none.out.find("No chip record matches \"no-such-chip\"."), std::string::npos);
}

}  // namespace
}  // namespace korvane::e2e
