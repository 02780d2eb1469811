// korvane-cli on a bench: what it tells a new user (the simulator's options,
// the checks when no programmer is found), the spellings it takes, inputs it
// refuses before opening them, and the progress line only on a terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fifo_watch.h"
#include "json_value.h"
#include "program_run.h"

namespace korvane::e2e {
namespace {

namespace fs = std::filesystem;

class CliBench : public ::testing::Test {
 protected:
  void SetUp() override { home_ = FreshHome("korvane-bench-"); }
  void TearDown() override { fs::remove_all(home_); }

  ProgramResult Run(const std::vector<std::string>& args) {
    return RunProgram(KORVANE_CLI_PATH, args, home_);
  }
  fs::path Path(const std::string& name) const { return home_ / name; }

  fs::path home_;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(CliBench, SimHelpAndHelpListTheSimulatorsOptionsAndFaults) {
  const ProgramResult simHelp = Run({"--programmer", "sim:help"});
  EXPECT_EQ(simHelp.exitCode, 0) << simHelp.err;
  EXPECT_EQ(simHelp.err, "");
  for (const char* fault : {"unplug@cmdK", "unplug@blockK", "unplug@byteN", "wrongack@cmdK", "overrun@cmdK",
                            "shortread@cmdK", "shortwrite@cmdK", "stall@cmdK", "refusepm@N", "deadcell@ADDR",
                            "flakycell@ADDR", "emptysocket", "random"}) {
    EXPECT_TRUE(Has(simHelp.out, fault)) << fault;
  }
  const ProgramResult help = Run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(Has(help.out, simHelp.out)) << help.out;
  EXPECT_TRUE(Has(help.out, "ids=10C4:EA61+10C4:EA60")) << "the usb: id list syntax";
  // On/off pairs show both names and their real default, not CLI11's flag value.
  EXPECT_FALSE(Has(help.out, "{false}")) << help.out;
  EXPECT_TRUE(Has(help.out,
                  "--autoset,--no-autoset      set the chip presets from the chip's signature first "
                  "(default: as saved; on in new settings)"))
      << help.out;

  // An unknown option names the known ones, and each of those is described.
  const ProgramResult bogus = Run({"--programmer", "sim:bogus", "sign"});
  EXPECT_EQ(bogus.exitCode, 64);
  const std::string known = "known options: ";
  const std::size_t list = bogus.err.find(known);
  ASSERT_NE(list, std::string::npos) << bogus.err;
  EXPECT_TRUE(Has(bogus.err, "unknown simulator option 'bogus'")) << bogus.err;
  const std::size_t from = list + known.size();
  std::string names = bogus.err.substr(from, bogus.err.find(" (", from) - from) + ", ";
  std::size_t count = 0;
  for (std::size_t comma; (comma = names.find(", ")) != std::string::npos; names.erase(0, comma + 2)) {
    const std::string name = names.substr(0, comma);
    EXPECT_TRUE(Has(simHelp.out, "  " + name + "=")) << name;
    ++count;
  }
  EXPECT_EQ(count, 14u) << bogus.err;
  // A known option without its value is told so.
  EXPECT_TRUE(
      Has(Run({"--programmer", "sim:timing", "sign"}).err, "simulator option 'timing' needs a value"));
}

TEST_F(CliBench, AProgrammerThatCannotBeOpenedSaysWhy) {
  const ProgramResult run = Run({"--programmer", "sim:buffer=0", "sign"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_TRUE(Has(run.err, "can't open programmer")) << run.err;
  EXPECT_TRUE(Has(run.err, "It reports a buffer of 0 bytes; a programmer's buffer is 512 to 2400 bytes."))
      << run.err;
}

TEST_F(CliBench, NoProgrammerFoundSaysWhatToCheckAndHowToTryWithoutOne) {
  // An id no device has: the same on a bench with a programmer plugged in.
  const ProgramResult run = Run({"--programmer", "usb:ids=0001:0001", "sign"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_TRUE(Has(run.err, "korvane-cli: no programmer found.\n")) << run.err;
  EXPECT_TRUE(Has(run.err, "USB cable")) << run.err;
  // No rule names that id: the line that would, in a file of its own.
  EXPECT_TRUE(
      Has(run.err, R"(ATTR{idVendor}=="0001", ATTR{idProduct}=="0001", MODE="0660", GROUP="plugdev")"))
      << run.err;
  EXPECT_TRUE(Has(run.err, "sudo tee /etc/udev/rules.d/70-korvane-0001-0001.rules")) << run.err;
  EXPECT_TRUE(Has(run.err, "give --programmer sim.")) << run.err;
}

// One spelling everywhere, and the hyphen of a family name optional.
TEST_F(CliBench, FamilyNamesAreTakenWithOrWithoutTheirHyphens) {
  for (const std::string spelling : {"painter-1", "painter1", "Painter-1", "PAINTER1"}) {
    SCOPED_TRACE(spelling);
    const ProgramResult run = Run(
        {"--programmer", "sim:family=" + spelling, "--chip", spelling, "--no-autoset", "--json", "blank"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::optional<JsonValue> json = ParseJson(run.out);
    ASSERT_TRUE(json.has_value()) << run.out;
    EXPECT_EQ((*json)["chipType"].text, "painter-1");
  }
}

// A FIFO is never opened: the run ends at once, and the test holds no writer
// that could let a wrong open through without noticing.
TEST_F(CliBench, InputsThatAreNotRegularFilesAreRefusedUnopened) {
  const test::FifoWatch fifo(Path("pipe.bin"));
  ASSERT_TRUE(fifo.Made());
  fs::create_directory(Path("folder.bin"));
  const std::string pipe = fifo.Path().string();
  const std::string folder = Path("folder.bin").string();
  const std::string fifoSays = ": a named pipe (FIFO), not a regular file";
  const std::string folderSays = ": a folder, not a file\n";
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string says;
  } cases[] = {
      {{"--programmer", "sim", "--yes", "write", pipe}, 4, "korvane-cli: " + pipe + fifoSays},
      {{"--programmer", "sim", "verify", pipe}, 4, "korvane-cli: " + pipe + fifoSays},
      {{"info", pipe}, 4, "korvane-cli: " + pipe + fifoSays},
      {{"--programmer", "sim", "verify", folder}, 4, "korvane-cli: " + folder + folderSays},
      {{"--chipdb", pipe, "chips"}, 4, "korvane-cli: " + pipe + fifoSays},
      {{"--chipdb", folder, "--programmer", "sim", "sign"}, 4, "korvane-cli: " + folder + folderSays},
      {{"--programmer", "sim", "--sim-image", pipe, "sign"}, 4, "korvane-cli: " + pipe + fifoSays},
      {{"--programmer", "sim:image=" + pipe, "sign"}, 64, "simulator image " + pipe + fifoSays},
      {{"--programmer", "sim:image=" + folder, "sign"}, 64, "simulator image " + folder + ": a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back() + " " + c.args[c.args.size() - 2]);
    const ProgramResult run = Run(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_TRUE(Has(run.err, c.says)) << run.err;
  }
  EXPECT_FALSE(fifo.WasOpened());
}

TEST_F(CliBench, TheProgressLineIsOnATerminalOnly) {
  ASSERT_EQ(Run({"--programmer", "sim", "read", "dump.bin"}).exitCode, 0);
  const ProgramResult piped = Run({"--programmer", "sim", "--yes", "write", "dump.bin"});
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  // Standard error is a pipe: it holds the verdict line and nothing of a redrawn line.
  EXPECT_EQ(piped.err, "Write: completed, 120832 bytes verified.\n");
  EXPECT_FALSE(Has(piped.out, "\r") || Has(piped.out, "\x1b[")) << piped.out;

  const ProgramResult shown = RunProgramOnTerminal(
      KORVANE_CLI_PATH, {"--programmer", "sim", "--yes", "write", "dump.bin"}, home_, "", "");
  EXPECT_EQ(shown.exitCode, 0) << shown.out;
  for (const char* part : {"write, area 1 of 3", "write, area 3 of 3", "verify, area 2 of 3", " elapsed",
                           "ETA ", " KiB/s", "\r\x1b[K"}) {
    EXPECT_TRUE(Has(shown.out, part)) << part;
  }
}

}  // namespace
}  // namespace korvane::e2e
