/*
 * Pins the exact bytes of two JSON lines: the summary JsonSummary builds from a CommandOutcome and
 * its SummaryExtras, and the shorter one JsonNotRun builds for a run that has no outcome to
 * report. Both tests compare whole strings, so key order, spacing, escaping and the closing
 * newline all count, and adding or moving a key means editing the literals here.
 */
#include "cli/json_summary.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane::cli {
namespace {

TEST(JsonSummary, CarriesOutcomeCountsFilesAndMatches) {
  CommandOutcome outcome;
  outcome.command = OperatorCommand::kVerify;
  outcome.kind = OutcomeKind::kDifferences;
  outcome.chipMode = ChipMode::kUoc;
  outcome.mismatches = {3, 0, 1};
  outcome.filesWritten = {"out/a \"b\".bin"};
  // Word 0 holds flags: the two family bits go with the two entries under matches, and
  // kManyFamilies shows up as manyFamilies.
  outcome.scan.words[0] = kFamilyUoc | kFamilyLeader | ScanResult::kManyFamilies;
  // Words 1 to 3 are the uoc entry's code, char and p26 figures, so 0x20000 prints as 131072 and
  // 0x2400 as 9216. Word 10 is the leader entry's total.
  outcome.scan.words[1] = 0x20000;
  outcome.scan.words[2] = 0x2400;
  outcome.scan.words[3] = 1;
  outcome.scan.words[10] = 0x10000;
  outcome.chipNames = {"UOC-A", "LEADER-B"};
  outcome.signatureRead = true;
  outcome.signature.words[0] = 0x1234;
  // The 20 signature words print as five groups of four; 19 = 4 * 4 + 3, so this one ends the last
  // group.
  outcome.signature.words[19] = 0xFFFF;
  // The first number picks the area: 0 prints as code and 2 as p26.
  outcome.listed = {{0, 0x100, 0x12, 0xFF}, {2, 0x7, 0x00, 0xFF}};
  outcome.bytesMoved = 300000;
  outcome.bytesWritten = 150000;
  outcome.durationMs = 1234;
  outcome.programmerSerial = "00000001";
  SummaryExtras extras;
  extras.command = "verify";
  extras.exitCode = 2;
  extras.log = "VERIFY CHIP\n";
  const std::string json = JsonSummary(outcome, extras);
  EXPECT_EQ(
      json,
      "{\"command\":\"verify\",\"chipType\":\"uoc\",\"chipTypeLabel\":\"UOC / UOC+\","
      "\"outcome\":\"differences\",\"exitCode\":2,\"linkStatus\":0,\"linkStatusText\":\"\","
      "\"fileError\":0,\"fileErrorText\":\"\",\"fileErrorFile\":\"\",\"mismatches\":{\"code\":3,\"char\":0,"
      "\"p26\":1},"
      "\"filesWritten\":[\"out/a \\\"b\\\".bin\"],"
      "\"matches\":[{\"chip\":\"uoc\",\"label\":\"UOC / UOC+\",\"code\":131072,\"char\":9216,\"p26\":1},"
      "{\"chip\":\"leader\",\"label\":\"UOC-Leader\",\"total\":65536}],"
      "\"chips\":[\"UOC-A\",\"LEADER-B\"],"
      "\"manyFamilies\":true,"
      "\"signature\":{\"uoc\":[4660,0,0,0],\"leader\":[0,0,0,0],\"uoc3\":[0,0,0,0],"
      "\"top-painter\":[0,0,0,0],\"top-fighter\":[0,0,0,65535]},\"chipAnswered\":null,"
      "\"bootRegister\":0,\"features\":[],"
      "\"differences\":[{\"area\":\"code\",\"address\":256,\"read\":18,\"expected\":255},"
      "{\"area\":\"p26\",\"address\":7,\"read\":0,\"expected\":255}],"
      "\"bytesMoved\":300000,\"bytesWritten\":150000,\"chipChanged\":false,\"durationMs\":1234,"
      "\"programmerSerial\":\"00000001\",\"stopSignal\":0,"
      "\"log\":\"VERIFY CHIP\\u000a\"}\n");
}

TEST(JsonSummary, ARunThatEndedBeforeItsCommandSaysWhyAndWhetherASignalCame) {
  EXPECT_EQ(JsonNotRun({"read", 3, 0, "KV01", "korvane-cli: \"KV01\" is in use.\n\n"}),
            "{\"command\":\"read\",\"outcome\":\"none\",\"exitCode\":3,\"stopSignal\":0,"
            "\"programmerSerial\":\"KV01\",\"error\":\"korvane-cli: \\\"KV01\\\" is in use.\"}\n");
  EXPECT_EQ(JsonNotRun({"write", 130, 2, {}, "no\nend"}),
            "{\"command\":\"write\",\"outcome\":\"stopped\",\"exitCode\":130,\"stopSignal\":2,"
            "\"programmerSerial\":\"\",\"error\":\"no\\u000aend\"}\n");
}

}  // namespace
}  // namespace korvane::cli
