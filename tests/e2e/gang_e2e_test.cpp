// korvane-cli on a production line: one command on every attached
// programmer at once, each with its own outcome, file and history line.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_fixture.h"
#include "summary_row.h"

namespace korvane::e2e {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kSerials = {"00000001", "00000002", "00000003", "00000004"};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string FileText(const fs::path& file) {
  const std::vector<unsigned char> bytes = Bytes(file);
  return {bytes.begin(), bytes.end()};
}

// An empty line is kept as an empty string, which the log test relies on to find the end of the
// log; "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class Gang : public CliRun {
 protected:
  void SetUp() override {
    CliRun::SetUp();
    // An image with code of its own, so each chip's memory shows it was written.
    ASSERT_EQ(Run({"--programmer", "sim:family=uoc3", "read", "erased.bin"}).exitCode, 0);
    // Starting from what an erased chip reads keeps every byte outside the changed range valid for
    // a comparison of whole files.
    std::vector<unsigned char> image = Bytes(Path("erased.bin"));
    ASSERT_GT(image.size(), 0x1F000u);
    // The cast keeps the low byte: 0x1000 * 7 = 0x7000 gives 0x00, the next address 0x07. As 7 is
    // odd, any 256 bytes in a row hold each value once.
    for (std::size_t i = 0x1000; i < 0x1F000; ++i) image[i] = static_cast<unsigned char>(i * 7);
    Store(Path("image.bin"), image);
  }

  // The sim text is glued on right after the family, so it must be empty or begin with a comma:
  // ",faults=emptysocket,faulty=3" ends up as
  // "sim:count=4,family=uoc3,faults=emptysocket,faulty=3".
  ProgramResult Gang4(const std::string& sim, std::vector<std::string> args) {
    std::vector<std::string> all{"--programmer", "sim:count=4,family=uoc3" + sim, "--all"};
    all.insert(all.end(), args.begin(), args.end());
    return Run(all);
  }

  // Gives the lines in file order, or none if the file can't be opened. SetUp has already run a
  // read, so callers pick out their own command.
  std::vector<JsonValue> HistoryLines() const {
    std::vector<JsonValue> lines;
    std::ifstream in(home_ / "state" / "korvane" / "history.jsonl");
    for (std::string line; std::getline(in, line);) lines.push_back(Summary(line));
    return lines;
  }
};

TEST_F(Gang, FourProgrammersAllGetTheImage) {
  const ProgramResult run = Gang4("", {"--yes", "--sim-save", "chip-{serial}.bin", "write", "image.bin"});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  for (const std::string& serial : kSerials) {
    SCOPED_TRACE(serial);
    EXPECT_EQ(Bytes(Path("chip-" + serial + ".bin")), Bytes(Path("image.bin")));
    EXPECT_EQ(SummaryRow(run.out, serial),
              (std::vector<std::string>{serial, "UOC3_128k", "completed", "0", "0:22"}));
    EXPECT_TRUE(Has(run.err, serial + ": Write: completed, 167936 bytes verified.\n")) << run.err;
  }
  EXPECT_TRUE(run.out.ends_with("4 of 4 programmers completed.\n")) << run.out;

  // Each programmer's command has its history line, naming it.
  std::set<std::string> named;
  for (const JsonValue& line : HistoryLines()) {
    if (line["command"].text != "write") continue;
    EXPECT_EQ(line["outcome"].text, "completed");
    named.insert(line["programmer"].text);
  }
  EXPECT_EQ(named, std::set<std::string>(kSerials.begin(), kSerials.end()));
}

TEST_F(Gang, AProgrammerThatFailsNeverStopsTheOthers) {
  struct Case {
    std::string faults;
    std::string failing;
    int exitCode;
    std::string outcome;
  };
  const Case cases[] = {
      {",faults=unplug@block40,faulty=2", "00000002", 3, "failed"},
      {",faults=emptysocket,faulty=3", "00000003", 5, "no-match"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faults);
    for (const std::string& serial : kSerials) fs::remove(Path("chip-" + serial + ".bin"));
    const ProgramResult run =
        Gang4(c.faults, {"--yes", "--sim-save", "chip-{serial}.bin", "write", "image.bin"});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    for (const std::string& serial : kSerials) {
      const bool failing = serial == c.failing;
      EXPECT_EQ(SummaryRow(run.out, serial).at(2), failing ? c.outcome : "completed") << run.out;
      EXPECT_EQ(Bytes(Path("chip-" + serial + ".bin")) == Bytes(Path("image.bin")), !failing) << serial;
    }
    EXPECT_TRUE(run.out.ends_with("3 of 4 programmers completed.\n")) << run.out;

    // --json: one object per programmer, each with its own code.
    const ProgramResult json = Gang4(c.faults, {"--yes", "--json", "write", "image.bin"});
    EXPECT_EQ(json.exitCode, c.exitCode);
    const std::vector<std::string> objects = Lines(json.out);
    ASSERT_EQ(objects.size(), kSerials.size()) << json.out;
    for (std::size_t i = 0; i < objects.size(); ++i) {
      const JsonValue object = Summary(objects[i]);
      EXPECT_EQ(object["programmerSerial"].text, kSerials[i]);
      const bool failing = kSerials[i] == c.failing;
      EXPECT_EQ(object["outcome"].text, failing ? c.outcome : "completed");
      EXPECT_EQ(object["exitCode"].number, failing ? c.exitCode : 0);
    }
  }
}

// A file failure is one outcome, and names its file, whether the file fails
// before the chip is touched or under the command.
TEST_F(Gang, EveryFileFailureIsFileFailedAndNamesItsFile) {
  const struct {
    std::vector<std::string> args;
    std::string names;
  } cases[] = {
      {{"--yes", "--json", "write", "missing.bin"}, "missing.bin"},
      {{"--json", "read", "no-such-folder/{serial}.bin"}, "no-such-folder/0000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names);
    const ProgramResult run = Gang4("", c.args);
    EXPECT_EQ(run.exitCode, 4) << run.err;
    const std::vector<std::string> objects = Lines(run.out);
    ASSERT_EQ(objects.size(), kSerials.size()) << run.out;
    for (const std::string& line : objects) {
      const JsonValue object = Summary(line);
      EXPECT_EQ(object["outcome"].text, "file-failed") << line;
      EXPECT_NE(line.find(c.names), std::string::npos) << line;
    }
  }
  const ProgramResult verdicts = Gang4("", {"--yes", "write", "missing.bin"});
  for (const std::string& serial : kSerials) {
    EXPECT_TRUE(verdicts.err.find(serial + ": Write: file error: missing.bin: Can't open file!\n") !=
                std::string::npos)
        << verdicts.err;
  }
}

TEST_F(Gang, ReadsGoToAFileOfEachProgrammer) {
  fs::create_directories(Path("line"));
  const ProgramResult named = Gang4("", {"read", "line/{serial}.bin"});
  EXPECT_EQ(named.exitCode, 0) << named.err;
  for (const std::string& serial : kSerials) {
    EXPECT_EQ(Bytes(Path("line/" + serial + ".bin")), Bytes(Path("erased.bin"))) << serial;
  }

  // Without a name each gets dump-SERIAL.hex; a file already there is kept
  // without --overwrite, and only its programmer fails.
  Store(Path("dump-00000002.hex"), {'o', 'l', 'd'});
  const ProgramResult kept = Gang4("", {"read"});
  EXPECT_EQ(kept.exitCode, 4) << kept.out << kept.err;
  EXPECT_EQ(Bytes(Path("dump-00000002.hex")), (std::vector<unsigned char>{'o', 'l', 'd'}));
  EXPECT_EQ(SummaryRow(kept.out, "00000002").at(2), "file-failed") << kept.out;
  for (const char* serial : {"00000001", "00000003", "00000004"}) {
    EXPECT_TRUE(fs::exists(Path(std::string("dump-") + serial + ".hex"))) << serial;
  }
  EXPECT_EQ(Gang4("", {"--overwrite", "read"}).exitCode, 0);
  EXPECT_NE(Bytes(Path("dump-00000002.hex")), (std::vector<unsigned char>{'o', 'l', 'd'}));
}

TEST_F(Gang, AReadThatChecksItselfSavesNothingForTheFlakyProgrammer) {
  const ProgramResult run = Gang4(",faults=flakycell@0x1234,faulty=4", {"--twice", "read"});
  EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
  EXPECT_EQ(SummaryRow(run.out, "00000004").at(2), "differences") << run.out;
  EXPECT_TRUE(Has(run.out, "00000004: The two readings differ at 1 address; nothing is saved.")) << run.out;
  EXPECT_FALSE(fs::exists(Path("dump-00000004.hex")));
  for (const char* serial : {"00000001", "00000002", "00000003"}) {
    EXPECT_TRUE(fs::exists(Path(std::string("dump-") + serial + ".hex"))) << serial;
  }
}

// Each case names an output file without {serial}, which four programmers would write at once. The
// command is refused as a whole with code 64.
TEST_F(Gang, FilesAllProgrammersWouldShareAreRefused) {
  const std::vector<std::vector<std::string>> cases = {
      {"read", "same.hex"},
      {"--yes", "--dump", "dump.bin", "write", "image.bin"},
      {"--yes", "--sim-save", "chip.bin", "write", "image.bin"},
  };
  for (const std::vector<std::string>& args : cases) {
    const ProgramResult run = Gang4("", args);
    EXPECT_EQ(run.exitCode, 64) << args.back();
    EXPECT_TRUE(Has(run.err, "must hold {serial}")) << run.err;
  }
  EXPECT_FALSE(fs::exists(Path("same.hex")));
  EXPECT_FALSE(fs::exists(Path("chip.bin")));
  // Saving settings is refused together with --all too, with the same code.
  EXPECT_EQ(Gang4("", {"--save-settings", "sign"}).exitCode, 64);
}

TEST_F(Gang, EachLogInAPipeIsWholeHeadedByItsSerialAndAsOnOneProgrammer) {
  // The log of a single programmer is the reference that each of the four logs must match.
  const ProgramResult one = Run({"--programmer", "sim:family=uoc3", "--yes", "write", "image.bin"});
  ASSERT_EQ(one.exitCode, 0);
  const ProgramResult run = Gang4("", {"--yes", "write", "image.bin"});
  ASSERT_EQ(run.exitCode, 0);

  // The log part: every line belongs to one serial, each serial's lines come
  // in one piece, and without the heads they are the log of a run on one.
  std::map<std::string, std::string> logs;
  std::vector<std::string> order;
  for (const std::string& line : Lines(run.out)) {
    if (line.empty()) break;  // the table follows a blank line
    // Only the first ": " ends the serial; later colons stay in the log text.
    const std::size_t colon = line.find(": ");
    ASSERT_NE(colon, std::string::npos) << line;
    const std::string serial = line.substr(0, colon);
    // A serial is added whenever it differs from the line before, so logs mixed as 1, 2, 1 give
    // three entries for two serials, and a size of four means no log was split.
    if (order.empty() || order.back() != serial) order.push_back(serial);
    // Lines dropped the newline; putting it back allows an exact comparison with the single run's
    // output.
    logs[serial] += line.substr(colon + 2) + "\n";
  }
  EXPECT_EQ(order.size(), kSerials.size()) << "a log was cut into pieces:\n" << run.out;
  for (const std::string& serial : kSerials) EXPECT_EQ(logs[serial], one.out) << serial;
}

// More programmers than a stop ever had room for: Ctrl-C in the middle of
// their commands reaches every one of them, the last as the first.
TEST_F(Gang, CtrlCStopsEveryProgrammerOfALargeGang) {
  constexpr unsigned kCount = 40;
  StartedProgram program =
      Start({"--programmer", "sim:count=" + std::to_string(kCount) + ",family=uoc3,timing=on", "--log",
             Path("gang.log").string(), "--yes", "--all", "write", "image.bin"});
  // Every command starts once all are open, so one that has taken its file
  // means all run; the stop then finds them in the erase before the write.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!Has(FileText(Path("gang.log")), "File signature matches") && program.Running() &&
         std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  program.Signal(SIGINT);
  const ProgramResult result = program.Wait();
  EXPECT_EQ(result.exitCode, 130) << result.out << result.err;
  for (unsigned n = 1; n <= kCount; ++n) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "%08u", n);
    EXPECT_EQ(SummaryRow(result.out, serial).at(2), "stopped") << serial << "\n" << result.out;
  }
  EXPECT_TRUE(Has(result.out, "0 of 40 programmers completed.")) << result.out;
}

TEST_F(Gang, NoProgrammerAttachedIsALinkFailure) {
  const ProgramResult run = Run({"--programmer", "usb:ids=0001:0001", "--all", "sign"});
  EXPECT_EQ(run.exitCode, 3) << run.err;
  EXPECT_TRUE(Has(run.err, "no programmer")) << run.err;
}

}  // namespace
}  // namespace korvane::e2e
