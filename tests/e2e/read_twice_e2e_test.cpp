// korvane-cli's read --twice and write --verify-twice against a simulated
// chip with a flaky code byte, one that reads right and wrong by turns: a
// read that checks itself saves nothing and says why, a write that reads
// back twice fails where one read-back would pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace korvane::e2e {
namespace {

// Checks commands that compare two readings, on simulated chips of three families, with a flaky
// byte and without. With builds each command line from the family under test; the tests then
// compare the console text, the files and the JSON summary with what kFamilies expects. The
// families differ in the unit they report: a byte, a 16-bit word or a 32-bit double word. The
// constant is the exit code for readings that differ.
constexpr int kDifferencesExit = 2;

struct Family {
  const char* sim;  // family= of the simulator
  // The log's line for the flaky byte at 0x1234 of an erased chip, which
  // reads 0xFF and then 0xFE.
  const char* differenceLine;
  // The address as the JSON summary gives it, a plain number without the zero padding of the log
  // line.
  std::uint32_t shownAddress;
  // Both values cover the family's whole unit. Only the low byte changes, so 0xFF and 0xFE become
  // 0xFFFFFFFF and 0xFFFFFFFE in a double word.
  std::uint32_t first;
  std::uint32_t second;
};

// The lines are matched as exact text, with indent and digit count: the same address is 0x01234
// for one family and 0x1234 for another.
const Family kFamilies[] = {
    {"uoc3", "   Code at 0x01234: read 0xFE the second time, 0xFF the first!\n", 0x1234, 0xFF, 0xFE},
    {"leader", "   Word at 0x1234: read 0xFFFE the second time, 0xFFFF the first!\n", 0x1234, 0xFFFF, 0xFFFE},
    {"top-fighter", "   Double word at 0x01234: read 0xFFFFFFFE the second time, 0xFFFFFFFF the first!\n",
     0x1234, 0xFFFFFFFF, 0xFFFFFFFE},
};

class ReadTwice : public CliRun, public ::testing::WithParamInterface<Family> {
 protected:
  // Puts the programmer in front of the command. For leader, a flaky cell and a read give
  // "--programmer sim:family=leader,faults=flakycell@0x1234 read".
  std::vector<std::string> With(const std::string& faults, std::vector<std::string> args) const {
    std::string programmer = std::string("sim:family=") + GetParam().sim;
    // Without faults the key is left out altogether rather than passed empty.
    if (!faults.empty()) programmer += ",faults=" + faults;
    args.insert(args.begin(), {"--programmer", programmer});
    return args;
  }
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_P(ReadTwice, DifferingReadingsExitTwoAndLeaveTheFileAlone) {
  const std::vector<unsigned char> old = {'o', 'l', 'd', '\n'};
  Store(Path("dump.bin"), old);
  // Even a yes to the replace question saves nothing: the readings come first.
  const ProgramResult result = Run(With("flakycell@0x1234", {"--overwrite", "read", "--twice", "dump.bin"}));
  EXPECT_EQ(result.exitCode, kDifferencesExit) << result.out << result.err;
  EXPECT_TRUE(Has(result.out, "Second reading, to compare with the first:\n")) << result.out;
  EXPECT_TRUE(Has(result.out, std::string("Comparing the two readings... \n") + GetParam().differenceLine))
      << result.out;
  EXPECT_TRUE(Has(result.out, "The two readings differ at 1 address; nothing is saved.\n")) << result.out;
  // The saving step must not even begin, so its log line is absent.
  EXPECT_FALSE(Has(result.out, "Write to file")) << result.out;
  EXPECT_TRUE(
      Has(result.err, "Read: the two readings differ (1 difference in code memory); nothing was saved.\n"))
      << result.err;
  EXPECT_EQ(Bytes(Path("dump.bin")), old);

  // A name not used before, so that the file's absence afterwards shows nothing was saved.
  const ProgramResult json = Run(With("flakycell@0x1234", {"--json", "read", "--twice", "fresh.bin"}));
  EXPECT_EQ(json.exitCode, kDifferencesExit) << json.out << json.err;
  EXPECT_FALSE(std::filesystem::exists(Path("fresh.bin")));
  const JsonValue summary = Summary(json);
  EXPECT_EQ(summary["outcome"].text, "differences");
  EXPECT_EQ(summary["exitCode"].number, kDifferencesExit);
  EXPECT_EQ(summary["mismatches"]["code"].number, 1);
  EXPECT_TRUE(summary["filesWritten"].items.empty()) << json.out;
  // Fatal on a mismatch, because the first item is taken right below.
  ASSERT_EQ(summary["differences"].items.size(), 1U) << json.out;
  const JsonValue& difference = summary["differences"].items[0];
  EXPECT_EQ(difference["area"].text, "code");
  EXPECT_EQ(difference["address"].number, GetParam().shownAddress);
  // The first reading serves as the reference: "read" holds the second value and "expected" the
  // first. JSON numbers are kept as double, which holds 0xFFFFFFFF exactly.
  EXPECT_EQ(difference["read"].number, GetParam().second);
  EXPECT_EQ(difference["expected"].number, GetParam().first);

  // One reading of the same chip passes: the byte reads right the first time.
  const ProgramResult once = Run(With("flakycell@0x1234", {"read", "once.bin"}));
  EXPECT_EQ(once.exitCode, 0) << once.out << once.err;
}

TEST_P(ReadTwice, AgreeingReadingsSaveWhatOneReadingSaves) {
  const ProgramResult once = Run(With("", {"read", "once.bin"}));
  ASSERT_EQ(once.exitCode, 0) << once.out << once.err;
  const ProgramResult twice = Run(With("", {"read", "--twice", "twice.bin"}));
  ASSERT_EQ(twice.exitCode, 0) << twice.out << twice.err;
  EXPECT_TRUE(Has(twice.out, "Comparing the two readings... Ok.\n")) << twice.out;
  // The verdict counts the bytes of one reading, as a plain read's does.
  const std::string head = "Read: completed, ";
  // The byte count depends on the family, so it is taken from the plain read's verdict and then
  // required in the verdict of the double one.
  const std::size_t at = once.err.rfind(head);
  ASSERT_NE(at, std::string::npos) << once.err;
  const std::size_t from = at + head.size();
  // Cuts from the end of the head to the next blank: "Read: completed, 1024 bytes" would give
  // "1024".
  const std::string bytes = once.err.substr(from, once.err.find(' ', from) - from);
  EXPECT_TRUE(once.err.ends_with(head + bytes + " bytes read and saved to once.bin.\n")) << once.err;
  EXPECT_TRUE(
      twice.err.ends_with(head + bytes + " bytes read twice, the readings alike, and saved to twice.bin.\n"))
      << twice.err;
  EXPECT_FALSE(Has(once.out, "Second reading")) << once.out;
  EXPECT_FALSE(Bytes(Path("once.bin")).empty());
  // Both the count and the content must agree, so the second reading adds nothing to the saved
  // file.
  EXPECT_EQ(Bytes(Path("twice.bin")), Bytes(Path("once.bin")));
}

TEST_P(ReadTwice, AWriteThatReadsBackTwiceFailsOnTheFlakyByte) {
  ASSERT_EQ(Run(With("", {"read", "erased.bin"})).exitCode, 0);
  std::vector<unsigned char> image = Bytes(Path("erased.bin"));
  // The loop below changes 0x1230 to 0x123F, which must lie inside the image.
  ASSERT_GT(image.size(), 0x1240U);
  // The changed bytes surround the flaky one, so the write has real data there: 0x1234 gets 0x5A ^
  // 4 = 0x5E.
  for (std::size_t i = 0; i < 16; ++i) image[0x1230 + i] = static_cast<unsigned char>(0x5A ^ i);
  Store(Path("image.bin"), image);

  // The same fault with a single read-back passes, which shows that the failure below comes from
  // reading back twice.
  const ProgramResult once = Run(With("flakycell@0x1234", {"--yes", "write", "image.bin"}));
  EXPECT_EQ(once.exitCode, 0) << once.out << once.err;
  const ProgramResult twice =
      Run(With("flakycell@0x1234", {"--yes", "--json", "write", "--verify-twice", "image.bin"}));
  EXPECT_EQ(twice.exitCode, kDifferencesExit) << twice.out << twice.err;
  const JsonValue summary = Summary(twice);
  EXPECT_EQ(summary["outcome"].text, "differences");
  EXPECT_EQ(summary["mismatches"]["code"].number, 1);
  ASSERT_EQ(summary["differences"].items.size(), 1U) << twice.out;
  const std::string log = summary["log"].text;
  const std::size_t again = log.find("Validate image again...\n");
  ASSERT_NE(again, std::string::npos) << log;
  // The first error in the log must stand after the heading of the second pass, so the first pass
  // listed none.
  EXPECT_GT(log.find("Error at 0x"), again) << "the second read-back lists it: " << log;
}

// Runs each test once for each family. The last argument makes the test names, where googletest
// allows no hyphen: "top-fighter" becomes "topfighter".
INSTANTIATE_TEST_SUITE_P(Families, ReadTwice, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) {
                           std::string name = info.param.sim;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
}  // namespace korvane::e2e
