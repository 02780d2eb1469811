// One history line: what it holds of a command, written and read back.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "core/json_text.h"
#include "history/history.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Checks the text form of one history entry. HistoryEntryOf builds an entry from a command's
// outcome and its run facts, HistoryLine turns it into a single line of JSON, and ParseHistoryLine
// reads that back or gives nothing. LocalTimeText is tested apart, with the TZ variable changed
// and then restored. Only the last test has HistoryEntryOf look at a file on disk.
TEST(HistoryLine, ReadsBackWhatItWrote) {
  HistoryEntry entry;
  entry.time = "2026-12-18T23:10:05+01:00";
  entry.program = "korvane-cli";
  entry.programmer = "KORVANE-0001";
  entry.command = "write";
  entry.chip = "uoc3";
  entry.records = {"UOC3_128k", "A \"quoted\"\\name"};
  // The quotes and backslash above and the tab and control byte here must be escaped in JSON, and
  // the parser has to undo that exactly.
  entry.file = "/tmp/odd\tname\x01.bin";
  entry.fileSize = 397312;
  entry.fileSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  entry.written = {"/tmp/dump.bin"};
  entry.outcome = "differences";
  entry.mismatches = {3, 0, 1};
  entry.durationMs = 1234;
  const std::string line = HistoryLine(entry);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  const std::optional<HistoryEntry> back = ParseHistoryLine(line);
  ASSERT_TRUE(back.has_value()) << line;
  EXPECT_EQ(back->time, entry.time);
  EXPECT_EQ(back->program, entry.program);
  EXPECT_EQ(back->programmer, entry.programmer);
  EXPECT_EQ(back->command, entry.command);
  EXPECT_EQ(back->chip, entry.chip);
  EXPECT_EQ(back->records, entry.records);
  EXPECT_EQ(back->file, entry.file);
  EXPECT_EQ(back->fileSize, entry.fileSize);
  EXPECT_EQ(back->fileSha256, entry.fileSha256);
  EXPECT_EQ(back->written, entry.written);
  EXPECT_EQ(back->outcome, entry.outcome);
  EXPECT_EQ(back->mismatches, entry.mismatches);
  EXPECT_EQ(back->durationMs, entry.durationMs);

  // A file name that is no UTF-8 still gives a line any JSON reader takes.
  entry.file = "/tmp/\xFF\xC3.bin";
  // 0xFF never occurs in UTF-8, and 0xC3 needs a continuation byte but meets a dot, so each
  // becomes one U+FFFD, the bytes EF BF BD. Such a name is therefore not read back as it was.
  const std::optional<HistoryEntry> odd = ParseHistoryLine(HistoryLine(entry));
  ASSERT_TRUE(odd.has_value());
  EXPECT_EQ(odd->file, "/tmp/\xEF\xBF\xBD\xEF\xBF\xBD.bin");
}

// Refuses broken JSON, a value that is no object, missing fields, a time that is no string, text
// after the object and a line cut short.
TEST(HistoryLine, WhatIsNoLineOfOursIsRefused) {
  for (const char* text :
       {"", "{", "[]", "{\"time\":\"x\"}", "{\"time\":1,\"command\":\"sign\",\"outcome\":\"x\"}",
        "{\"time\":\"x\",\"command\":\"sign\",\"outcome\":\"completed\"} trailing",
        "{\"time\":\"x\",\"command\":\"si"}) {
    EXPECT_FALSE(ParseHistoryLine(text).has_value()) << text;
  }
  // The brackets balance, so depth alone can be the reason to refuse.
  EXPECT_FALSE(ParseJson(std::string(100, '[') + std::string(100, ']')).has_value()) << "nesting has a bound";
}

TEST(HistoryLine, TimeIsLocalWithTheZonesOffset) {
  const char* saved = std::getenv("TZ");
  const std::string keep = saved != nullptr ? saved : "";
  const auto when = std::chrono::system_clock::from_time_t(1797635405);  // 2026-12-18T23:10:05Z
  // POSIX TZ offsets count westward: -5:30 lies east of UTC and turns 23:10:05 into 04:40:05 on
  // the next day, while 3 lies west and gives 20:10:05.
  const struct {
    const char* zone;
    const char* text;
  } cases[] = {{"UTC0", "2026-12-18T23:10:05+00:00"},
               {"<+0530>-5:30", "2026-12-19T04:40:05+05:30"},
               {"<-03>3", "2026-12-18T20:10:05-03:00"}};
  for (const auto& c : cases) {
    ::setenv("TZ", c.zone, 1);
    ::tzset();
    EXPECT_EQ(LocalTimeText(when), c.text) << c.zone;
  }
  if (saved != nullptr) {
    ::setenv("TZ", keep.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST(HistoryLine, AnEntryDigestsTheCommandsFileAsItWasLeft) {
  const fs::path dir = fs::temp_directory_path() / ("korvane_history_entry_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "image.bin", std::ios::binary) << "abc";
  CommandOutcome outcome;
  outcome.kind = OutcomeKind::kTooManyErrors;
  outcome.mismatches = {7, 8, 9};
  outcome.chipNames = {"UOC3_128k"};
  outcome.filesWritten = {dir / "dump.bin"};
  RunFacts facts;
  facts.program = "korvane";
  facts.programmer = "KORVANE-0002";
  facts.command = HistoryCommandName(OperatorCommand::kVerify);
  facts.chip = "uoc3";
  facts.file = dir / "image.bin";
  facts.durationMs = 42;
  HistoryEntry entry = HistoryEntryOf(outcome, facts);
  EXPECT_EQ(entry.command, "verify");
  EXPECT_EQ(entry.outcome, "too-many-errors");
  EXPECT_EQ(entry.file, (dir / "image.bin").string());
  EXPECT_EQ(entry.fileSize, 3u);
  // SHA-256 of the three bytes abc, worked out from the file on disk, since the test hands in no
  // digest.
  EXPECT_EQ(entry.fileSha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(entry.records, outcome.chipNames);
  EXPECT_EQ(entry.mismatches, outcome.mismatches);

  // A Read that never saved its dump: the name stays, size and digest are unknown.
  facts.file = dir / "never-written.bin";
  entry = HistoryEntryOf(outcome, facts);
  EXPECT_FALSE(entry.fileSize.has_value());
  const std::optional<HistoryEntry> back = ParseHistoryLine(HistoryLine(entry));
  ASSERT_TRUE(back.has_value());
  EXPECT_FALSE(back->fileSize.has_value());
  EXPECT_TRUE(back->fileSha256.empty());
  // Looks at the raw JSON, as ParseHistoryLine gives the null back as an empty string and the two
  // could not be told apart there.
  EXPECT_EQ(ParseJson(HistoryLine(entry)).value()["file"]["sha256"].kind, JsonNode::Kind::kNull);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korvane
