// korvane-cli run on a socket with no chip in it, or on a chip that refuses
// every programming-mode entry: no command may pass that for a good result.
// The logs are the family sequences' own; only the verdict, the exit code,
// the JSON outcome and the history's word say that no chip answered.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace korvane::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kNoChipExit = 5;
constexpr int kLinkFailureExit = 3;

// How a run without Autoset ends for a family.
enum class Manual : std::uint8_t {
  kNoChip,       // the sequence's signature check warns and the run says no chip
  kLinkFailure,  // the family's entry itself fails on the link, which keeps its kind
};

struct Case {
  const char* family;  // --chip and the simulator's family=
  const char* fault;   // the simulator's faults=
  Manual manual;       // how a run with Autoset off ends
  bool erasable;       // only UOC-III chips offer Erase
};

// The simulator models refused entries only for the chips that confirm their
// programming mode (UOC-III and the Top chips).
constexpr Case kCases[] = {
    {"uoc", "emptysocket", Manual::kNoChip, false},
    {"painter-1", "emptysocket", Manual::kNoChip, false},
    {"painter-2", "emptysocket", Manual::kNoChip, false},
    {"leader", "emptysocket", Manual::kNoChip, false},
    {"uoc3", "emptysocket", Manual::kLinkFailure, true},
    {"top-painter", "emptysocket", Manual::kLinkFailure, false},
    {"top-fighter", "emptysocket", Manual::kLinkFailure, false},
    {"uoc3", "refusepm@1000", Manual::kLinkFailure, true},
    {"top-painter", "refusepm@1000", Manual::kLinkFailure, false},
    {"top-fighter", "refusepm@1000", Manual::kLinkFailure, false},
};

class NoChipRun : public CliRun {
 protected:
  std::string LastHistoryLine() const {
    std::ifstream in(home_ / "state" / "korvane" / "history.jsonl");
    std::string line;
    std::string last;
    while (std::getline(in, line)) {
      if (!line.empty()) last = line;
    }
    return last;
  }
};

TEST_F(NoChipRun, NoCommandPassesWhenNoChipAnswers) {
  Store(Path("image.bin"), std::vector<unsigned char>(397312, 0xFF));
  const std::vector<std::vector<std::string>> commands = {
      {"sign"},
      {"read", "read.bin"},
      {"blank"},
      {"erase"},
      {"write", "image.bin"},
      {"verify", "image.bin"},
      {"write", "image.bin", "--dump", "dump.bin"},
  };
  for (const Case& c : kCases) {
    for (const bool autoset : {true, false}) {
      for (const std::vector<std::string>& command : commands) {
        const bool erase = command[0] == "erase";
        // Without Autoset the chip type given is kept, and only UOC-III erases.
        if (erase && !autoset && !c.erasable) continue;
        const bool dump = command.size() > 2;
        fs::remove(Path("read.bin"));
        fs::remove(Path("dump.bin"));
        std::vector<std::string> args = {"--programmer",
                                         std::string("sim:family=") + c.family + ",faults=" + c.fault,
                                         "--chip",
                                         c.family,
                                         autoset ? "--autoset" : "--no-autoset",
                                         "--json",
                                         "-y",
                                         "--overwrite"};
        args.insert(args.end(), command.begin(), command.end());
        std::string line;
        for (const std::string& a : args) line += a + " ";
        const ProgramResult result = Run(args);
        const JsonValue summary = Summary(result);

        // A Write that saves instead of writing checks the chip's words it
        // keeps in the image; with none read, it saves nothing.
        const bool dumpChecked = dump && !autoset;
        const bool linkFailure =
            !autoset && command[0] != "sign" && !dumpChecked && c.manual == Manual::kLinkFailure;
        const int expected = linkFailure ? kLinkFailureExit : kNoChipExit;
        const char* outcome = linkFailure ? "failed" : "no-match";
        EXPECT_EQ(result.exitCode, expected) << line << "\n" << result.err << result.out;
        EXPECT_EQ(summary["outcome"].text, outcome) << line;
        EXPECT_EQ(result.err.find("completed"), std::string::npos) << line << "\n" << result.err;
        EXPECT_NE(LastHistoryLine().find(std::string("\"outcome\":\"") + outcome + "\""), std::string::npos)
            << line << "\n"
            << LastHistoryLine();
        if (!linkFailure) {
          EXPECT_NE(result.err.find("no chip answered; the socket looks empty."), std::string::npos)
              << line << "\n"
              << result.err;
          EXPECT_EQ(summary["chipAnswered"].kind, JsonValue::Kind::kBool) << line;
          EXPECT_FALSE(summary["chipAnswered"].boolean) << line;
          EXPECT_NE(LastHistoryLine().find("\"chipAnswered\":false"), std::string::npos) << line;
        }
        // Autoset stops before the chip is read; without it the UOC and
        // Leader sequences read what the empty bus gave after their
        // signature warning, and save none of it.
        EXPECT_FALSE(fs::exists(Path("read.bin"))) << line;
        EXPECT_FALSE(fs::exists(Path("dump.bin"))) << line;
        if (!linkFailure && !autoset && (command[0] == "read" || dump)) {
          EXPECT_NE(result.err.find("is not saved: no chip answered"), std::string::npos) << line << "\n"
                                                                                          << result.err;
        }
      }
    }
  }
}

}  // namespace
}  // namespace korvane::e2e
