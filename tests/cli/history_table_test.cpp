#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/history_command.h"

namespace korvane::cli {
namespace {

HistoryEntry Entry(std::string file, std::vector<std::string> records) {
  HistoryEntry e;
  e.time = "2026-12-18T23:10:05+01:00";
  e.program = "korvane-cli";
  e.programmer = "00000001";
  e.command = "read";
  e.chip = "uoc";
  e.outcome = "completed";
  e.file = std::move(file);
  e.fileSha256 = "9f01edb77289aabbccdd";
  e.records = std::move(records);
  return e;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(HistoryTable, RecordsLineUpUnderTheirHeadAndALongNameLosesItsFrontOnATerminal) {
  const std::string longName = "/bench/" + std::string(70, 'x') + "-line-7-final.bin";
  const std::vector<HistoryEntry> entries = {Entry("/bench/a.bin", {"OM8363H/N3/4"}),
                                             Entry(longName, {"SAA5500/M3"}), Entry("", {})};
  const struct {
    const char* name;
    std::size_t width;
    bool cut;
  } cases[] = {{"not a terminal: nothing cut", 0, false},
               {"a wide terminal: nothing to cut", 300, false},
               {"a terminal of 160 columns", 160, true},
               {"narrower than the other columns: FILE keeps a minimum", 60, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> lines = Lines(HistoryTable(entries, 0, c.width));
    ASSERT_EQ(lines.size(), 4U);
    const std::size_t column = lines[0].find("RECORDS");
    EXPECT_EQ(lines[1].find("OM8363H/N3/4"), column) << lines[1];
    EXPECT_EQ(lines[2].find("SAA5500/M3"), column) << lines[2];
    EXPECT_EQ(lines[3].rfind('-'), column) << lines[3];
    const bool whole = lines[2].find(std::string(70, 'x') + "-line-7-final.bin") != std::string::npos;
    EXPECT_EQ(whole, !c.cut) << lines[2];
    if (c.cut) {
      EXPECT_NE(lines[2].find("..."), std::string::npos) << lines[2];
      EXPECT_NE(lines[2].find("-line-7-final.bin sha256:9f01edb77289  SAA5500/M3"), std::string::npos)
          << lines[2];
      // RECORDS begins on the line.
      if (c.width >= 160) {
        EXPECT_LE(column + std::string("RECORDS").size(), c.width) << lines[0];
      }
    }
  }
}

TEST(HistoryTable, StartsAtTheFirstEntryAsked) {
  const std::vector<HistoryEntry> entries = {Entry("/a/one.bin", {}), Entry("/a/two.bin", {})};
  const std::vector<std::string> lines = Lines(HistoryTable(entries, 1, 0));
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_NE(lines[1].find("two.bin"), std::string::npos) << lines[1];
}

}  // namespace
}  // namespace korvane::cli
