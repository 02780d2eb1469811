#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane::cli {
namespace {

// The words are taken by value, so the program name can be put in front without touching the
// caller's list.
ParseResult Parse(std::vector<std::string> words, CliOptions& out) {
  words.insert(words.begin(), "korvane-cli");
  std::vector<const char*> argv;
  argv.reserve(words.size());
  // The pointers lead into words, which must not change or grow from here until the call returns.
  // No null pointer ends argv; the count alone gives its length.
  for (const std::string& w : words) argv.push_back(w.c_str());
  return ParseCliOptions(static_cast<int>(argv.size()), argv.data(), out);
}

TEST(CliOptions, WrongCommandLinesAreUsageErrorsThatSayWhy) {
  struct Case {
    std::vector<std::string> words;
    std::string says;
  };
  const Case cases[] = {
      {{}, "command"},
      // An unknown option is told before the missing command.
      {{"-V"}, "not expected: -V"},
      {{"--json", "--frobnicate"}, "not expected: --frobnicate"},
      {{"flash"}, "flash"},
      {{"read", "a.hex", "b.hex"}, "b.hex"},
      {{"sign", "a.hex"}, "sign takes no file"},
      {{"blank", "a.hex"}, "blank takes no file"},
      {{"programmers", "x"}, "programmers takes no file"},
      {{"read", ""}, "read needs a file name"},
      {{"read", "a.hex", "--format", "srec"}, "srec"},
      {{"verify", "a.hex", "--dump", "d.bin"}, "--dump is for write only"},
      {{"write", "a.hex", "--sim-save", "c.bin"}, "need --programmer sim"},
      {{"write", "a.hex", "--programmer", "simx", "--sim-image", "c.bin"}, "need --programmer sim"},
      {{"read", "a.hex", "--chip"}, "--chip"},
      {{"read", "a.hex", "--bogus"}, "--bogus"},
      {{"history", "x"}, "history takes no file"},
      {{"sign", "--last", "2"}, "--last is for history only"},
      {{"chips", "--from-image", "d.bin"}, "--from-image is for chips add only"},
      {{"chips", "om83", "extra"}, "chips: unexpected \"extra\""},
      {{"chips", "add", "A", "B"}, "B"},
      {{"chips", "add", "A", "--dry-run"}, "--dry-run is for chips import only"},
      {{"chips", "import", "t.txt", "--all-sources"}, "--all-sources is for chips export only"},
      {{"sign", "--twice"}, "--twice is for read only"},
      {{"read", "a.hex", "--verify-twice"}, "--verify-twice is for write only"},
      {{"info", "a.hex", "--all"}, "not for info"},
      {{"programmers", "--all"}, "not for programmers"},
      {{"history", "--all"}, "not for history"},
      {{"sign", "--all", "--serial", "00000001"}, "it takes no --serial"},
  };
  for (const Case& c : cases) {
    CliOptions options;
    const ParseResult result = Parse(c.words, options);
    EXPECT_EQ(result.status, ParseStatus::kUsage) << c.says;
    EXPECT_NE(result.message.find(c.says), std::string::npos) << result.message;
  }
}

TEST(CliOptions, ChipsAddAndHistoryTakeTheirOwnWords) {
  CliOptions options;
  // Options may come before the command. The word add lands in file, the member that holds the
  // file name for a read, and the record's name goes to name.
  ASSERT_EQ(Parse({"--from-image", "dump.bin", "chips", "add", "TDA1/N1"}, options).status, ParseStatus::kOk);
  EXPECT_EQ(options.command, CliCommand::kChips);
  EXPECT_EQ(options.file, "add");
  EXPECT_EQ(options.name, "TDA1/N1");
  EXPECT_EQ(options.fromImage, std::filesystem::path("dump.bin"));
  CliOptions history;
  ASSERT_EQ(Parse({"history", "--last", "5", "--json"}, history).status, ParseStatus::kOk);
  EXPECT_EQ(history.command, CliCommand::kHistory);
  EXPECT_EQ(history.last, "5");
  // History has no engine command behind it, so the mapping gives kNone.
  EXPECT_EQ(EngineCommandOf(CliCommand::kHistory), OperatorCommand::kNone);
}

TEST(CliOptions, PresetsNotGivenStayEmptyForTheSavedSettings) {
  CliOptions options;
  ASSERT_EQ(Parse({"read", "dump.hex"}, options).status, ParseStatus::kOk);
  EXPECT_EQ(options.command, CliCommand::kRead);
  EXPECT_EQ(options.file, "dump.hex");
  // These are optionals, so the check is for presence: teletext set to false would count as given.
  // Because the members are joined in one check, a failure does not tell which of them was set.
  EXPECT_FALSE(options.chip || options.codeSize || options.charSize || options.teletext || options.area ||
               options.autoset || options.autopatch || options.format || options.scan ||
               options.loginRepeats || options.loginDelay || options.masterRate || options.chipdb ||
               options.dump);
  // Unlike the presets, the programmer gets a default from the parser.
  EXPECT_EQ(options.programmer, "usb");
  EXPECT_FALSE(options.yes || options.json || options.saveSettings);
}

TEST(CliOptions, GivenPresetsAndSwitchesAreKept) {
  CliOptions options;
  ASSERT_EQ(Parse({"write",
                   "t.bin",
                   "--chip",
                   "painter-2",
                   "--code-size",
                   "256K",
                   "--char-size",
                   "12K",
                   "--no-teletext",
                   "--area",
                   "code",
                   "--autoset",
                   "--no-autopatch",
                   "--format",
                   "BIN",
                   "--scan",
                   "uoc,leader",
                   "--login-repeats",
                   "7",
                   "--login-delay",
                   "9",
                   "--master-rate",
                   "100",
                   "--dump",
                   "d.bin",
                   "--programmer",
                   "sim:chip=X",
                   "--sim-image",
                   "i.bin",
                   "--sim-save",
                   "s.bin",
                   "--serial",
                   "00000002",
                   "--yes",
                   "--json",
                   "--save-settings"},
                  options)
                .status,
            ParseStatus::kOk);
  EXPECT_EQ(options.command, CliCommand::kWrite);
  EXPECT_EQ(options.chip, "painter-2");
  EXPECT_EQ(options.codeSize, "256K");
  EXPECT_EQ(options.charSize, "12K");
  // An empty optional does not equal false, so this proves that --no-teletext was recorded as a
  // choice and not just left out.
  EXPECT_EQ(options.teletext, false);
  EXPECT_EQ(options.area, "code");
  EXPECT_EQ(options.autoset, true);
  EXPECT_EQ(options.autopatch, false);
  // The format is the one value here that changes: BIN is lowered to bin, while 256K keeps its
  // capital.
  EXPECT_EQ(options.format, "bin");
  EXPECT_EQ(options.scan, "uoc,leader");
  EXPECT_EQ(options.loginRepeats, "7");
  EXPECT_EQ(options.loginDelay, "9");
  EXPECT_EQ(options.masterRate, "100");
  EXPECT_EQ(options.dump, std::filesystem::path("d.bin"));
  EXPECT_EQ(options.programmer, "sim:chip=X");
  EXPECT_EQ(options.simImage, std::filesystem::path("i.bin"));
  EXPECT_EQ(options.simSave, std::filesystem::path("s.bin"));
  EXPECT_EQ(options.serial, "00000002");
  EXPECT_TRUE(options.yes && options.json && options.saveSettings);
}

TEST(CliOptions, HelpDocumentsTheExitCodes) {
  CliOptions options;
  // Help has a status of its own, so a caller can tell it from a usage error.
  const ParseResult result = Parse({"--help"}, options);
  ASSERT_EQ(result.status, ParseStatus::kInformation);
  // The gaps between code and text are matched as well, so a new column layout of the help needs
  // these strings changed.
  for (const char* line : {"0   completed", "1   aborted", "2   verify or blank found differences",
                           "3   link or chip failure", "4   file error", "64  usage error"}) {
    EXPECT_NE(result.message.find(line), std::string::npos) << line;
  }
}

TEST(CliOptions, HelpNamesEachValueByWhatItIs) {
  CliOptions options;
  const std::string help = Parse({"--help"}, options).message;
  for (const char* shown : {"--last N ", "--login-repeats N ", "--chipdb FILE ", "--accept LIST ",
                            "--scan LIST ", "--chip FAMILY ", "--programmer NAME "}) {
    EXPECT_NE(help.find(shown), std::string::npos) << shown;
  }
  // CLI11's catch-all: every value here has a name of its own.
  EXPECT_EQ(help.find(" TEXT "), std::string::npos) << help;
}

// What a shell's completion asks: the words, from the parser itself.
TEST(CliOptions, CompleteListsTheWordsOfTheParser) {
  CliOptions options;
  const ParseResult listed = Parse({"--complete", "options"}, options);
  ASSERT_EQ(listed.status, ParseStatus::kInformation);
  for (const char* line : {"\n--chip FAMILY families\n", "\n--chipdb FILE file\n", "\n--last N -\n",
                           "\n--format FORMAT formats\n", "\n--no-autoset\n", "\n-y\n", "\n--yes\n",
                           "\n--log FILE file\n", "\n-v\n", "\n--quiet\n"}) {
    EXPECT_NE(("\n" + listed.message).find(line), std::string::npos) << line << " in " << listed.message;
  }
  EXPECT_EQ(Parse({"--complete", "commands"}, options).message,
            "sign\nread\nblank\nerase\nwrite\nverify\ninfo\nprogrammers\nchips\nhistory\ndoctor\n");
  EXPECT_EQ(Parse({"--complete", "accept"}, options).message,
            "overwrite\nsize\nfeatures\nfamily\nunpatchable\n");
  EXPECT_EQ(Parse({"--complete", "scan"}, options).message,
            "uoc\nleader\nuoc3\ntop-painter\ntop-fighter\nall\n");

  // The chip records need the tables: the parse leaves them to the run.
  CliOptions chips;
  EXPECT_EQ(Parse({"--complete", "chips"}, chips).status, ParseStatus::kOk);
  EXPECT_EQ(chips.completeList, "chips");

  const ParseResult unknown = Parse({"--complete", "colours"}, options);
  EXPECT_EQ(unknown.status, ParseStatus::kUsage);
  EXPECT_NE(unknown.message.find("\"colours\" names no list"), std::string::npos) << unknown.message;
}

}  // namespace
}  // namespace korvane::cli

namespace korvane::cli {
namespace {

// Each -v counts, in one word or several; -q is below them all.
TEST(CliOptions, VerboseLevelsAreCounted) {
  const struct {
    std::vector<std::string> args;
    int level;
  } cases[] = {
      {{}, 0}, {{"-q"}, -1}, {{"-v"}, 1}, {{"-vv"}, 2}, {{"-v", "-v"}, 2}, {{"-vvv"}, 3}, {{"-vvvv"}, 3},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv{"korvane-cli"};
    for (const std::string& arg : c.args) argv.push_back(arg.c_str());
    argv.push_back("sign");
    CliOptions options;
    ASSERT_EQ(ParseCliOptions(static_cast<int>(argv.size()), argv.data(), options).status, ParseStatus::kOk);
    EXPECT_EQ(options.verbosity, c.level) << c.args.size();
  }
}

}  // namespace
}  // namespace korvane::cli
