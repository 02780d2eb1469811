// korvane-cli as a production bench's script drives it: stops by signal, a
// closed standard output, the answers a script gives, the checks made before
// the chip is touched, and the results a script reads.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace korvane::e2e {
namespace {

namespace fs = std::filesystem;

// The simulated UOC-III with its timing model: a Write takes half a minute,
// so a signal sent once the transfer has begun meets it half-way.
constexpr const char* kTimedUoc3 = "sim:family=uoc3,timing=on";

// Finds the part byte for byte and case-sensitively, so a check fails on a changed capital, space
// or line end. An empty part is found in any text and would check nothing.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Gives each signal test a ready image of the same family as kTimedUoc3, so that a Write can start
// its transfer without a question about a foreign file.
class StopSignals : public CliRun {
 protected:
  // CliRun::SetUp() must come first, as Run() works in the home folder that the fixture prepares.
  // The read leaves out timing=on, so only the runs that are to be stopped pay for the timing
  // model. If the read fails, the fatal assertion keeps GoogleTest from running the test body.
  void SetUp() override {
    CliRun::SetUp();
    ASSERT_EQ(Run({"--programmer", "sim:family=uoc3", "read", "image.bin"}).exitCode, 0);
  }
};

TEST_F(StopSignals, TheFirstSignalIsABreakThatEndsTheCommandAtItsNextStopCheck) {
  struct Case {
    int signo;
    std::vector<std::string> args;
    const char* waitFor;  // the log line that shows the transfer has begun
    const char* verdict;
    // Compared for equality below, not just for truth: the Write must print the warning about a
    // partly written chip, and the Read must not.
    bool partlyWritten;
  };
  // A Write stopped by SIGINT and a Read stopped by SIGTERM, so both signals and both directions
  // of transfer are met. The rows share one home folder, and the files they leave or don't leave
  // are checked after the loop.
  const Case cases[] = {
      {SIGINT,
       {"--yes", "--sim-save", "chip.bin", "write", "image.bin"},
       "Code memory writing (",
       "Write: stopped by SIGINT.\n",
       true},
      {SIGTERM, {"read", "dump.bin"}, "Code memory reading (", "Read: stopped by SIGTERM.\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verdict);
    // The programmer option goes in front and the row's own arguments follow, so options such as
    // --yes still stand before the command word.
    std::vector<std::string> args{"--programmer", kTimedUoc3};
    args.insert(args.end(), c.args.begin(), c.args.end());
    StartedProgram program = Start(args);
    // The signal may go out only after the transfer's log line is seen. Sent earlier, it would
    // meet the start of the program and not a running transfer. If the line never comes, the test
    // ends here and sends nothing.
    ASSERT_TRUE(program.WaitForOutput(c.waitFor));
    program.Signal(c.signo);
    const ProgramResult result = program.Wait();

    // The program catches the signal, finishes its run and exits by itself with 128 plus the
    // signal number: 128 + 2 = 130 for SIGINT, 128 + 15 = 143 for SIGTERM.
    EXPECT_EQ(result.exitCode, 128 + c.signo) << result.out << result.err;
    EXPECT_TRUE(Has(result.out, "\n\nBreak was pressed!!!\n")) << result.out;
    // A Break is not a failure of the link, and nothing reconnects.
    EXPECT_FALSE(Has(result.out, "Fail!")) << result.out;
    EXPECT_FALSE(Has(result.out, "Fatal error!")) << result.out;
    EXPECT_FALSE(Has(result.out, "reconnect")) << result.out;
    EXPECT_FALSE(Has(result.out, "Operation complete.")) << result.out;
    // Has() gives a bool that is set against the row's flag, so one line checks that the warning
    // is present for the Write and absent for the Read.
    EXPECT_EQ(Has(result.err, "korvane-cli: stopped during the write: the chip is partly written"),
              c.partlyWritten)
        << result.err;
    // ends_with, not Has(): nothing may follow the verdict on standard error, because a script
    // reads the last line as the result.
    EXPECT_TRUE(result.err.ends_with(c.verdict)) << result.err;
  }
  EXPECT_FALSE(fs::exists(Path("dump.bin"))) << "a stopped Read saves nothing";
  EXPECT_TRUE(fs::exists(Path("chip.bin"))) << "the run went on to its end after the Break";
}

// The file is stored first because only an existing target makes the Read ask. A terminal is
// needed as well: without one the run is refused and no question ever waits.
TEST_F(StopSignals, ABreakAtAQuestionEndsTheRunAsStoppedInTheSummary) {
  Store(Path("dump.bin"), {'o', 'l', 'd'});
  // Ctrl-C typed on the terminal raises SIGINT while the question waits.
  const ProgramResult stopped =
      RunProgramOnTerminal(KORVANE_CLI_PATH, {"--programmer", "sim", "--json", "read", "dump.bin"}, home_,
                           "NO [59] (y/N): ", "\x03");
  EXPECT_EQ(stopped.exitCode, 130);
  // On the terminal, standard output and standard error arrive as one stream, so the JSON has to
  // be cut out of the other text. The search runs from the end to take the last object that opens
  // with the command field.
  const std::size_t summary = stopped.out.rfind("{\"command\"");
  ASSERT_NE(summary, std::string::npos) << stopped.out;
  // Takes the text from the brace up to the next line end. With no line end after it, find() gives
  // npos and the huge count makes substr() take all that is left.
  const std::string json = stopped.out.substr(summary, stopped.out.find('\n', summary) - summary);
  const JsonValue parsed = Summary(json);
  EXPECT_EQ(parsed["outcome"].text, "stopped");
  // The JSON repeats the exit code of the process, 128 + 2 = 130, and stopSignal gives the bare
  // signal number, so a script can use either.
  EXPECT_EQ(parsed["exitCode"].number, 130);
  EXPECT_EQ(parsed["stopSignal"].number, SIGINT);
  EXPECT_TRUE(Has(parsed["log"].text, "Break was pressed!!!")) << json;
  // A break at the question counts as no consent: the three old bytes must still be there.
  EXPECT_EQ(Bytes(Path("dump.bin")), (std::vector<unsigned char>{'o', 'l', 'd'}));
}

// Two different signals are used for a reason. A standard signal that is already pending is not
// queued a second time, so two SIGINTs sent back to back could arrive as one. Different numbers
// also let the result show which of them ended the process.
TEST_F(StopSignals, ASecondSignalEndsTheProgramAtOnce) {
  StartedProgram program = Start({"--programmer", kTimedUoc3, "--yes", "write", "image.bin"});
  ASSERT_TRUE(program.WaitForOutput("Code memory writing ("));
  program.Signal(SIGINT);
  program.Signal(SIGTERM);
  const ProgramResult result = program.Wait();
  // endSignal is set against SIGTERM, so the process must die of the second signal itself. An
  // orderly exit with code 143, as after a single SIGTERM, would fail here.
  EXPECT_EQ(result.endSignal, SIGTERM) << result.exitCode << "\n" << result.out;
}

// Writing to a pipe without a reader raises SIGPIPE, which ends a process by default. In the
// middle of a Write that would leave a half-written chip, so the test asks for the full result:
// exit code 0, the whole image in the chip and the verdict on standard error.
TEST_F(CliRun, AClosedStandardOutputNeverEndsAWrite) {
  ASSERT_EQ(Run({"--programmer", "sim", "read", "dump.bin"}).exitCode, 0);
  std::vector<unsigned char> image = Bytes(Path("dump.bin"));
  // Something in each area that is written after the code memory.
  image.back() = 0x5A;
  // A byte in the code memory differs from the chip as read too, so the comparison of chip.bin
  // with the image can't be met by a chip that was left alone.
  image[0x100] = 0x42;
  Store(Path("test.bin"), image);
  // The first run used a normal output; only this one gets the closed pipe. --yes answers any
  // question in advance, and --sim-save keeps the chip's content so that it can be compared after
  // the process has gone.
  const ProgramResult result = Run(
      {"--programmer", "sim", "--yes", "--sim-save", "chip.bin", "write", "test.bin"}, Output::kClosedPipe);
  EXPECT_EQ(result.endSignal, 0) << "SIGPIPE must not end the program";
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(Bytes(Path("chip.bin")), image) << "every area written, to the verify";
  const std::string lost = "korvane-cli: standard output could not be written (Broken pipe)";
  ASSERT_TRUE(Has(result.err, lost)) << result.err;
  // The first and the last place found are the same, so the message occurs once. The assertion
  // above has already ruled out that both are npos, which would compare equal as well.
  EXPECT_EQ(result.err.find(lost), result.err.rfind(lost)) << "told once: " << result.err;
  EXPECT_TRUE(result.err.ends_with("Write: completed, 120832 bytes verified.\n"))
      << "the verdict stays last: " << result.err;
}

// Two commands, each raising one question, are run with different answers. A consent counts only
// if its word names the question asked, so a script that allows one risk does not allow another by
// accident.
TEST_F(CliRun, EachQuestionIsAnsweredYesOnlyByTheWordThatNamesIt) {
  // A Painter-II image on a UOC chip asks whether to take a file of another
  // family; a UOC image on the same chip set to a smaller code memory asks
  // whether to go on with the larger file.
  ASSERT_EQ(Run({"--programmer", "sim:family=painter2", "read", "painter2.bin"}).exitCode, 0);
  ASSERT_EQ(Run({"--programmer", "sim:family=uoc", "read", "uoc.bin"}).exitCode, 0);
  const std::vector<std::string> family{"--programmer", "sim:family=uoc", "write", "painter2.bin"};
  // --no-autoset keeps the 64K given here from being replaced by the presets that belong to the
  // chip's signature. Without it the code memory might fit the file, and the size question would
  // not come up.
  const std::vector<std::string> size{"--programmer", "sim:family=uoc", "--no-autoset", "--chip",
                                      "uoc",          "--code-size",    "64K",          "write",
                                      "uoc.bin"};
  struct Case {
    // Points at one of the two argument lists above, which live until the end of the test and so
    // outlast the cases.
    const std::vector<std::string>* command;
    std::vector<std::string> answers;
    int exitCode;
    const char* says;
  };
  // Exit code 0 goes with YES, 1 with NO and 64 with a word that names no question. The list may
  // be joined with an equals sign or given as the next argument, and takes spaces and capitals:
  // from "Overwrite, FAMILY" the answer reports just "family", the word that was used. A valid
  // word for another question is no error; it leaves the answer at NO.
  const Case cases[] = {
      {&family, {}, 1, "Answered NO"},
      {&family, {"--overwrite"}, 1, "Answered NO"},
      {&family, {"--accept=size,features"}, 1, "Answered NO"},
      {&family, {"--accept=family"}, 0, "Answered YES (accepted: family)."},
      {&family, {"--accept", "Overwrite, FAMILY"}, 0, "Answered YES (accepted: family)."},
      {&family, {"--yes"}, 0, "Answered YES (--yes)."},
      {&size, {"--accept=features"}, 1, "Answered NO"},
      {&size, {"--accept=size"}, 0, "Answered YES (accepted: size)."},
      {&size, {"--accept=family,unpatchable"}, 1, "Answered NO"},
      {&size, {"--accept=nonsense"}, 64, "--accept: \"nonsense\" names no question; valid: overwrite, size"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.answers;
    args.insert(args.end(), c.command->begin(), c.command->end());
    std::string line;
    // Joins the arguments into one line for the failure messages, since the rows carry no name of
    // their own.
    for (const std::string& a : args) line += a + " ";
    const ProgramResult result = Run(args);
    EXPECT_EQ(result.exitCode, c.exitCode) << line << "\n" << result.err;
    EXPECT_TRUE(Has(result.err, c.says)) << line << "\n" << result.err;
  }
}

// A Read can take long, and a dump that can't be saved at its end is lost. The target is therefore
// checked first: an existing file with no consent, a missing folder, a file used as a folder, and
// a folder used as a file each end the run with exit code 4.
TEST_F(CliRun, ASaveThatCannotEndWellIsRefusedBeforeTheChipIsTouched) {
  Store(Path("old.bin"), {'o', 'l', 'd'});
  fs::create_directories(Path("folder.bin"));
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // --accept=size shows that consent to another question does not cover overwriting. The last row
  // is a Write, which is held to the same check because --dump makes it save a file.
  const Case cases[] = {
      {{"read", "old.bin"}, "korvane-cli: old.bin exists and there is no terminal to ask"},
      {{"--accept=size", "read", "old.bin"}, "give --overwrite to replace it"},
      {{"read", "no-such-folder/x.bin"}, "can't write no-such-folder/x.bin: No such file or directory."},
      {{"read", "old.bin/x.bin"}, "can't write old.bin/x.bin: Not a directory."},
      {{"read", "folder.bin"}, "can't write folder.bin: Is a directory."},
      {{"--dump", "old.bin", "write", "old.bin"}, "old.bin exists and there is no terminal to ask"},
  };
  for (const Case& c : cases) {
    // --sim-save is given in each run as a probe: chip.bin would appear if the simulated
    // programmer had been opened and the run had gone to its end.
    std::vector<std::string> args{"--programmer", "sim", "--sim-save", "chip.bin"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramResult result = Run(args);
    EXPECT_EQ(result.exitCode, 4) << c.says << "\n" << result.err;
    EXPECT_TRUE(Has(result.err, c.says)) << result.err;
    EXPECT_TRUE(result.out.empty()) << "no chip access: " << result.out;
    EXPECT_FALSE(fs::exists(Path("chip.bin"))) << "the run ended before the programmer was opened";
  }
  // Checked once after all rows, as no refused run may have shortened or replaced the old file,
  // not even the ones that tried to use it as a folder.
  EXPECT_EQ(Bytes(Path("old.bin")), (std::vector<unsigned char>{'o', 'l', 'd'}));

  // --overwrite (or --accept=overwrite) answers that one question.
  for (const char* answer : {"--overwrite", "--accept=overwrite"}) {
    const ProgramResult replaced = Run({"--programmer", "sim", answer, "read", "old.bin"});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_TRUE(Has(replaced.err, "Answered YES (accepted: overwrite).")) << replaced.err;
    // The old content was three bytes long, so a larger file shows that the dump really took its
    // place.
    EXPECT_GT(Bytes(Path("old.bin")).size(), 3U);
    // Puts the small file back, so the second spelling of the option meets an existing file with
    // known content again.
    Store(Path("old.bin"), {'o', 'l', 'd'});
  }
}

TEST_F(CliRun, AFolderThatCannotBeWrittenIsRefusedBeforeTheChipIsTouched) {
  // Permission bits don't hold back the superuser, so the Read would succeed and the checks below
  // would fail for no fault of the program.
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes into any folder";
  fs::create_directories(Path("locked"));
  // Read and execute without write: the folder can be listed and entered, but no file can be
  // created in it. The earlier checks on existence and file type thus pass, and only the missing
  // right is left to refuse the run.
  fs::permissions(Path("locked"), fs::perms::owner_read | fs::perms::owner_exec);
  const ProgramResult result = Run({"--programmer", "sim", "read", "locked/x.bin"});
  // The rights come back right after the run and before the checks, so the folder does not stay
  // locked whatever they find.
  fs::permissions(Path("locked"), fs::perms::owner_all);
  EXPECT_EQ(result.exitCode, 4);
  EXPECT_TRUE(Has(result.err, "can't write locked/x.bin: Permission denied.")) << result.err;
  EXPECT_TRUE(result.out.empty()) << result.out;
}

// The log on standard output and the message on standard error have separate duties. The log keeps
// its fixed sentence, and standard error adds the file name and the system's reason, which a
// script's user needs to find the cause.
TEST_F(CliRun, AFileFailureNamesTheFileAndTheSystemsReason) {
  const ProgramResult missing = Run({"--programmer", "sim", "write", "missing.bin"});
  EXPECT_EQ(missing.exitCode, 4);
  EXPECT_TRUE(Has(missing.out, "Can't open file!")) << "the log keeps its text: " << missing.out;
  EXPECT_TRUE(Has(missing.err, "korvane-cli: missing.bin: Can't open file! (No such file or directory)"))
      << missing.err;
  // The table and the simulator image are opened by different options, so the wording between name
  // and reason is left open. Only the start with the file name and the reason at the end of the
  // line are fixed.
  for (const char* option : {"--chipdb", "--sim-image"}) {
    const ProgramResult input = Run({"--programmer", "sim", option, "absent.txt", "sign"});
    EXPECT_EQ(input.exitCode, 4) << option;
    EXPECT_TRUE(Has(input.err, "korvane-cli: absent.txt: ")) << input.err;
    EXPECT_TRUE(Has(input.err, " (No such file or directory)\n")) << input.err;
  }
}

TEST_F(CliRun, TheSavedFileNameStandsInForAMissingFileAndIsNamed) {
  // The settings lie under the test's own home folder, so the runs share them with each other but
  // not with the user's real settings.
  const fs::path store = Path("config") / "Talvik" / "Korvane" / "CFGDATA";
  // A run that saves its settings keeps the file name as the desktop program does.
  ASSERT_EQ(Run({"--programmer", "sim", "--save-settings", "read", "saved.bin"}).exitCode, 0);
  ASSERT_TRUE(fs::exists(store));
  // The file must go before the next Read. Left in place, it would have the run refused for want
  // of a terminal, and its presence at the end would prove nothing.
  fs::remove(Path("saved.bin"));
  const ProgramResult used = Run({"--programmer", "sim", "read"});
  EXPECT_EQ(used.exitCode, 0) << used.err;
  EXPECT_TRUE(Has(used.err, "korvane-cli: no FILE given: using the saved file name saved.bin.\n"))
      << used.err;
  EXPECT_TRUE(fs::exists(Path("saved.bin")));

  // The record's file name, from its byte 18 on, made empty.
  std::vector<unsigned char> record = Bytes(store);
  // The size is checked before bytes 18 and 19 are changed, as both the indexes and the position
  // of the name rest on this layout.
  ASSERT_EQ(record.size(), 538U);
  record[18] = 0;
  record[19] = 0;
  Store(store, record);
  const ProgramResult none = Run({"--programmer", "sim", "read"});
  // With neither an argument nor a saved name this is a usage error, 64, and not a file error, 4.
  // The empty standard output shows that it ends before any command log begins.
  EXPECT_EQ(none.exitCode, 64);
  EXPECT_TRUE(Has(none.err, "no file given and no file name saved")) << none.err;
  EXPECT_TRUE(none.out.empty()) << none.out;
}

// Both outcomes are "no-match" with exit code 5, so a script must look at chipAnswered or the
// verdict to tell them apart. One asks for a chip to be seated properly, the other for a new table
// record.
TEST_F(CliRun, AnEmptySocketAndAnUnknownChipShareTheExitCodeButNotTheVerdict) {
  struct Case {
    std::vector<std::string> args;
    bool answered;
    const char* note;  // on standard error, before the verdict
    const char* verdict;
  };
  // Only the beginning of the note is held here, shared by the two rows that lead to it; the rest
  // of its text may change.
  const char* emptyNote = "korvane-cli: nothing answered the signature read. Check that the chip sits";
  const Case cases[] = {
      {{"--programmer", "sim:faults=emptysocket", "sign"},
       false,
       emptyNote,
       "Sign: no chip answered; the socket looks empty.\n"},
      // Programming mode refused gives the words of an empty socket.
      {{"--programmer", "sim:family=uoc3,faults=refusepm@50", "sign"},
       false,
       emptyNote,
       "Sign: no chip answered; the socket looks empty.\n"},
      // The UOC-Leader chip is not among the groups scanned: nothing answered them.
      {{"--scan", "uoc", "--programmer", "sim:family=leader", "sign"},
       false,
       "(--scan, or the sign-scan presets",
       "Sign: no chip answered; the socket looks empty.\n"},
      {{"--programmer", "sim:family=uoc3,words=0x1234/0x5678/0x9ABC/0xDEF0", "sign"},
       true,
       "korvane-cli: the chip answered with words no chip-table record holds:\n"
       "  UOC-III / Painter-3 / Painter-5 / LOC-I / LOC-II: GPF0=0x1234, GPF1=0x5678, GPF2=0x9ABC, "
       "GPF3=0xDEF0 (as record fields: 4660;22136;39612;57072)\n",
       "Sign: a chip answered, but no chip-table record holds its words.\n"},
      // The UOC group's words in the table's 12 bits; Autoset ahead of a Read says the same.
      {{"--programmer", "sim:family=uoc,words=0x123/0x456/0x789/0", "read", "x.bin"},
       true,
       "  UOC / UOC+ / Painter-I / Painter-II: GPF0=0x123, GPF1=0x456, GPF2=0x789, GPF3=0x000 (as record "
       "fields: 291;1110;1929;0)\n"
       "To have it named from now on, record it under a name of your choosing:\n"
       "  korvane-cli --programmer sim:family=uoc,words=0x123/0x456/0x789/0 chips add NAME\n"
       "To work on it without a record, give its type yourself:\n"
       "  korvane-cli --programmer sim:family=uoc,words=0x123/0x456/0x789/0 --no-autoset --chip uoc read "
       "x.bin\n"
       "  (these words do not tell UOC / UOC+ from Painter-I",
       "Read: a chip answered, but no chip-table record holds its words.\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // --json goes to the front, which moves each argument of the row up by one. For the first row
    // args[2] is then "sim:faults=emptysocket", the text that names the row in a failure.
    args.insert(args.begin(), "--json");
    const ProgramResult result = Run(args);
    SCOPED_TRACE(args[2]);
    EXPECT_EQ(result.exitCode, 5) << result.err;
    const JsonValue summary = Summary(result);
    EXPECT_EQ(summary["outcome"].text, "no-match");
    // The kind is checked as well as the value. Three rows expect false, and there the field must
    // be present and say so, rather than be left out.
    EXPECT_EQ(summary["chipAnswered"].kind, JsonValue::Kind::kBool) << result.out;
    EXPECT_EQ(summary["chipAnswered"].boolean, c.answered);
    ASSERT_EQ(summary["signature"].kind, JsonValue::Kind::kObject) << result.out;
    // The group always reports its four words, GPF0 to GPF3. The note prints them in hexadecimal
    // and again as decimal record fields, for example 0x1234 as 4660 and 0x123 as 291.
    EXPECT_EQ(summary["signature"]["uoc"].items.size(), 4U);
    EXPECT_TRUE(Has(summary["log"].text, "No match found.")) << summary["log"].text;
    EXPECT_TRUE(Has(result.err, c.note)) << result.err;
    EXPECT_TRUE(result.err.ends_with(c.verdict)) << result.err;
  }
  // A chip the table knows says so too.
  EXPECT_TRUE(Summary(Run({"--json", "--programmer", "sim", "sign"}))["chipAnswered"].boolean);
}

TEST_F(CliRun, EveryRunEndsWithOneVerdictLineAndTheLogWithALineEnd) {
  ASSERT_EQ(Run({"--programmer", "sim", "read", "dump.bin"}).exitCode, 0);
  std::vector<unsigned char> image = Bytes(Path("dump.bin"));
  // Three neighbouring bytes, 0x200 to 0x202, are set to zero where the blank chip holds 0xFF.
  // This is where the "3 differences" of the verdict below comes from.
  for (std::size_t i = 0; i < 3; ++i) image[0x200 + i] = 0x00;
  Store(Path("differs.bin"), image);
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* verdict;
  };
  // Each row ends in its own verdict: 0 for completed, 2 for differences, 1 for aborted and 4 for
  // a file error. The verdict names the command first, so lines from several runs can be told
  // apart in one log.
  const Case cases[] = {
      {{"sign"}, 0, "Sign: completed: OM8363H/N3/4.\n"},
      {{"--overwrite", "read", "dump.bin"}, 0, "Read: completed, 120832 bytes read and saved to dump.bin.\n"},
      {{"blank"}, 0, "Blank: completed, 120832 bytes checked blank.\n"},
      {{"verify", "dump.bin"}, 0, "Verify: completed, 120832 bytes verified.\n"},
      {{"verify", "differs.bin"}, 2, "Verify: 3 differences in code memory.\n"},
      {{"--yes", "write", "dump.bin"}, 0, "Write: completed, 120832 bytes verified.\n"},
      {{"info", "dump.bin"}, 0, "Info: completed: OM8363H/N3/4.\n"},
      {{"--chip", "uoc", "erase"}, 1, "Erase: aborted.\n"},
      {{"write", "missing.bin"}, 4, "Write: file error: missing.bin: Can't open file!\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--programmer", "sim"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramResult result = Run(args);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.verdict << result.err;
    EXPECT_TRUE(result.err.ends_with(c.verdict)) << result.err;
    // Without a final line end, the shell prompt or the next run's output would be joined to the
    // last line of the log.
    EXPECT_TRUE(result.out.ends_with("\n")) << c.verdict << result.out;
  }
  // Kept apart from the table because it needs its own programmer options: the link is cut during
  // the transfer, which gives exit code 3 and the link's own reason in the verdict.
  const ProgramResult failed = Run({"--programmer", "sim:faults=unplug@block3", "read", "cut.bin"});
  EXPECT_EQ(failed.exitCode, 3);
  EXPECT_TRUE(failed.err.ends_with("Read: failed: USB connection lost!\n")) << failed.err;
}

TEST_F(CliRun, TheSummaryCarriesTheFactsOfTheRun) {
  ASSERT_EQ(Run({"--programmer", "sim", "read", "dump.bin"}).exitCode, 0);
  std::vector<unsigned char> image = Bytes(Path("dump.bin"));
  // One byte is changed, so the list of differences must hold a single entry whose every field is
  // known: address 0x300, 0xFF read from the blank chip and 0x12 expected from the file.
  image[0x300] = 0x12;
  Store(Path("differs.bin"), image);

  const JsonValue verify = Summary(Run({"--programmer", "sim", "--json", "verify", "differs.bin"}));
  EXPECT_EQ(verify["outcome"].text, "differences");
  ASSERT_EQ(verify["differences"].items.size(), 1U);
  const JsonValue& difference = verify["differences"].items[0];
  EXPECT_EQ(difference["area"].text, "code");
  EXPECT_EQ(difference["address"].number, 0x300);
  EXPECT_EQ(difference["read"].number, 0xFF);
  EXPECT_EQ(difference["expected"].number, 0x12);
  EXPECT_EQ(verify["programmerSerial"].text, "00000001");
  // Verify moves the image once and writes nothing. The Write below moves it twice, out to the
  // chip and back for the check: 2 * 120832 = 241664 bytes moved, of which 120832 were written.
  EXPECT_EQ(verify["bytesMoved"].number, 120832);
  EXPECT_EQ(verify["bytesWritten"].number, 0);
  EXPECT_TRUE(verify.Has("durationMs"));

  const JsonValue write = Summary(Run({"--programmer", "sim", "--yes", "--json", "write", "differs.bin"}));
  EXPECT_EQ(write["outcome"].text, "completed");
  EXPECT_EQ(write["bytesWritten"].number, 120832);
  EXPECT_EQ(write["bytesMoved"].number, 2 * 120832);
  EXPECT_TRUE(write["chipChanged"].boolean);
  EXPECT_FALSE(verify["chipChanged"].boolean);

  // Sign and File info name the records they matched, with the boot register.
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"sign"}, std::vector<std::string>{"info", "dump.bin"}}) {
    std::vector<std::string> args{"--programmer", "sim", "--json"};
    args.insert(args.end(), command.begin(), command.end());
    const JsonValue found = Summary(Run(args));
    ASSERT_EQ(found["chips"].items.size(), 1U) << command[0];
    EXPECT_EQ(found["chips"].items[0].text, "OM8363H/N3/4");
    EXPECT_EQ(found["signature"].kind, JsonValue::Kind::kObject);
    EXPECT_NE(found["bootRegister"].number, 0) << command[0];
    // A list of names; the log keeps the sentence the chip report gives.
    ASSERT_EQ(found["features"].kind, JsonValue::Kind::kArray) << command[0];
    ASSERT_FALSE(found["features"].items.empty()) << command[0];
    // Rebuilds the sentence from the list: a space before the first name and a comma with a space
    // before each further one. Names A and B give " A, B", and with the full stop added below the
    // log must contain " A, B.".
    std::string sentence;
    for (const JsonValue& name : found["features"].items) {
      // No name may hold a space, comma or full stop. Otherwise a whole sentence packed into one
      // item would still pass the comparison with the log.
      EXPECT_EQ(name.text.find_first_of(" ,."), std::string::npos) << name.text;
      sentence += (sentence.empty() ? " " : ", ") + name.text;
    }
    EXPECT_TRUE(Has(found["log"].text, sentence + ".")) << "the log shows the same features: " << sentence;
  }
}

}  // namespace
}  // namespace korvane::e2e
