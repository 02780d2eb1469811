// Matching rules, merging into the scan result and the shape of the report,
// each over a small table made for the case.
#include <gtest/gtest.h>

#include "chipdb_test_support.h"

namespace korvane {
namespace {

using test::RawSignature;
using test::RecordingConsole;
using test::Row;
using test::Table;

constexpr std::uint32_t kPrintDetailed = kIdentifyPrint | kIdentifyDetailed;

// Three UOC-group records sharing GPF0/GPF1; only the UOC one has GPF2 = 0x111.
const Row kUoc{"UOC-A", "UOC", 3, 65536, 65536, 9216, 0, 0, 0x123, 0x456, 0x111, 0, 3};
// Type 3 like the UOC records; the series text is what puts it in the Painter1 family. Its words
// are looked up in the same signature group as theirs.
const Row kPainter1{"PAINTER-A", "SAA55XX", 3, 32768, 32768, 9216, 0, 0, 0x123, 0x456, 0x222, 0, 1};
const Row kUocOther{"UOC-B", "UOC", 3, 131072, 131072, 9216, 10, 1, 0x123, 0x456, 0x333, 0, 15};

TEST(IdentifySignature, PartialSecondPassLeavesPainterOut) {
  const ChipDatabase db = Table({kUoc, kPainter1, kUocOther});
  RecordingConsole console;
  ScanResult result;
  // GPF2 0x999 is in no record: pass 1 finds nothing, pass 2 takes GPF0/GPF1 alone.
  IdentifySignature(db, RawSignature(kFamilyUoc, 0x123, 0x456, 0x999, 0), kAllFamilies, false, true, console,
                    &result);
  // PAINTER-A has the same GPF0 and GPF1, but the loosened pass still goes by it, so one family is
  // left. The size in words[1] is the larger total of UOC-A (65536) and UOC-B (131072).
  EXPECT_EQ(result.words[0], kFamilyUoc);
  EXPECT_EQ(result.words[1], 131072u);
  EXPECT_EQ(result.words[4], 0u);
  EXPECT_EQ(console.Log(), "UOC-A, UOC-B.");
}

TEST(IdentifySignature, GivesTheNamesOfTheRecordsItReports) {
  const ChipDatabase db = Table({kUoc, kPainter1, kUocOther});
  RecordingConsole console;
  // Starts with an entry so that the test can tell replacing the list from adding to it; the
  // second call, with no match, has to empty it.
  std::vector<std::string> names{"stale"};
  IdentifySignature(db, RawSignature(kFamilyUoc, 0x123, 0x456, 0x999, 0), kAllFamilies, false, false, console,
                    nullptr, &names);
  EXPECT_EQ(names, (std::vector<std::string>{"UOC-A", "UOC-B"}));
  IdentifySignature(db, RawSignature(kFamilyUoc, 1, 2, 3, 4), kAllFamilies, false, false, console, nullptr,
                    &names);
  EXPECT_TRUE(names.empty());
}

TEST(IdentifySignature, FullMatchKeepsTheSecondPassStrict) {
  const ChipDatabase db = Table({kUoc, kPainter1, kUocOther});
  RecordingConsole console;
  ScanResult result;
  // GPF2 0x222 fits PAINTER-A in full in pass 1, so pass 2 is not loosened. If it were, UOC-A and
  // UOC-B would be listed too, since they share GPF0 and GPF1.
  IdentifySignature(db, RawSignature(kFamilyUoc, 0x123, 0x456, 0x222, 0), kAllFamilies, false, true, console,
                    &result);
  EXPECT_EQ(result.words[0], kFamilyPainter1);
  EXPECT_EQ(console.Log(), "PAINTER-A.");
}

TEST(IdentifySignature, OverwritesTheCallersResultAndReportsOnlyOnce) {
  const ChipDatabase db = Table({kUoc});
  RecordingConsole console;
  ScanResult result;
  // A pattern in every word shows up any word that the call does not reset when nothing matches.
  result.words.fill(0xDEADBEEF);
  IdentifySignature(db, RawSignature(kFamilyUoc, 1, 2, 3, 4), kAllFamilies, true, true, console, &result);
  EXPECT_EQ(result.words, ScanResult{}.words);
  // Two passes find nothing, yet the message comes once. The detailed form ends it with two line
  // ends; the brief form has none.
  EXPECT_EQ(console.Log(), "No match found.\r\n\r\n");
}

TEST(IdentifyChip, GpfThreeCountsForUocThreeOnly) {
  const Row uoc3{"UOC3-A", "TDA", 6, 131072, 131072, 16384, 0, 1, 0xAAAA, 0xBBBB, 0xCCCC, 0xDDDD, 10};
  const Row leader{"LEADER-A", "UOC", 1, 65520, 56304, 4608, 0, 0, 0xAAAA, 0xBBBB, 0xCCCC, 0xDDDD, 9};
  const ChipDatabase db = Table({uoc3, leader});
  RecordingConsole console;
  ScanResult result;

  ChipSignature sig = RawSignature(kFamilyUoc3, 0xAAAA, 0xBBBB, 0xCCCC, 0xEEEE);
  const ChipSignature leaderSig = RawSignature(kFamilyLeader, 0xAAAA, 0xBBBB, 0xCCCC, 0xEEEE);
  // RawSignature fills only the four words of one family's group, so the Leader words at 4 to 7
  // are copied in to let one signature speak for both families.
  for (std::size_t i = 4; i < 8; ++i) sig.words[i] = leaderSig.words[i];

  IdentifyChip(db, sig, kAllFamilies, console, &result);
  EXPECT_EQ(result.words[0], kFamilyLeader);
  IdentifyChip(db, sig, kAllFamilies | kIdentifyPartial, console, &result);
  // GPF3 is 0xEEEE in the signature and 0xDDDD in both records. That alone kept UOC3 out of the
  // first call; partial matching lets it in, and two families set the many bit.
  EXPECT_EQ(result.words[0], kFamilyLeader | kFamilyUoc3 | ScanResult::kManyFamilies);
  EXPECT_TRUE(console.pieces.empty());
}

TEST(IdentifyChip, MergesOneFamilyIntoItsLargestSizes) {
  const Row a{"T-A", "TDA", 9, 32768, 32768, 9216, 0, 0, 0x77D, 0x074, 0x44B, 0, 20};
  const Row b{"T-B", "TDA", 9, 65536, 65536, 4096, 0, 1, 0x77D, 0x074, 0x44B, 0, 20};
  const Row c{"T-C", "TDA", 9, 49152, 49152, 12288, 0, 0, 0x77D, 0x074, 0x44B, 0, 20};
  ScanResult result;
  RecordingConsole console;
  // The three records share one signature, and no single one has all the largest values: 65536 and
  // the P26 flag come from T-B, 12288 from T-C. Three records of one family do not set the many
  // bit.
  IdentifyChip(Table({a, b, c}), RawSignature(a, kFamilyTopPainter), kAllFamilies, console, &result);
  EXPECT_EQ(result.words[0], kFamilyTopPainter);
  EXPECT_EQ(result.words[15], 65536u);
  EXPECT_EQ(result.words[16], 12288u);
  EXPECT_EQ(result.words[17], 1u);
  EXPECT_FALSE(result.ManyFamilies());
}

TEST(IdentifyChip, TwoFamiliesSetTheManyBitAndSkipTheBootLines) {
  const Row leader{"LEADER-A", "UOC", 5, 65520, 56304, 4608, 0, 0, 0xF7FF, 0x23FF, 0x2001, 0, 9};
  const ChipDatabase db = Table({kUoc, leader});
  ChipSignature sig = RawSignature(kUoc, kFamilyUoc);
  const ChipSignature leaderSig = RawSignature(leader, kFamilyLeader);
  for (std::size_t i = 4; i < 8; ++i) sig.words[i] = leaderSig.words[i];

  RecordingConsole console;
  ScanResult result;
  IdentifyChip(db, sig, kAllFamilies | kPrintDetailed, console, &result);
  EXPECT_EQ(result.words[0], kFamilyUoc | kFamilyLeader | ScanResult::kManyFamilies);
  EXPECT_EQ(result.words[1], 65536u);
  EXPECT_EQ(result.words[10], 65520u);
  // The heading shows the UOC words alone. By themselves these words lead to a boot value of 0x7F,
  // as the report test with the OEM name shows, so it is the second family that keeps the boot
  // lines out.
  EXPECT_EQ(
      console.Log(),
      "Signature by UOC description: GPF0=0x123, GPF1=0x456, GPF2=0x111, GPF3=0x000.\r\n\r\n"
      "Possible chip type:\r\n"
      "UOC-A, code 65536 bytes, char 9216 bytes, P26 is not present, based on Painter1.1/64k.\r\n"
      "LEADER-A, total memory 65520 bytes [code 56304 bytes, char 4608 bytes], based on LeaderF1/64k.\r\n"
      "\r\n");
}

TEST(IdentifyChip, OnlyTheWantedFamiliesAreConsidered) {
  const ChipDatabase db = Table({kUoc, kPainter1});
  RecordingConsole console;
  ScanResult result;
  // The signature is that of UOC-A, but its family is not wanted. PAINTER-A differs in GPF2, 0x222
  // against 0x111, and gets in because partial matching settles for GPF0 and GPF1.
  IdentifyChip(db, RawSignature(kUoc, kFamilyUoc), kFamilyPainter1 | kFamilyUoc3 | kIdentifyPartial, console,
               &result);
  EXPECT_EQ(result.words[0], kFamilyPainter1);
  IdentifyChip(db, RawSignature(kUoc, kFamilyUoc), kFamilyLeader | kIdentifyPartial, console, &result);
  EXPECT_EQ(result.words[0], 0u);
}

TEST(IdentifyChip, TypeEightNeverMatches) {
  // Its words sit in every group of the signature, and partial matching is on.
  const Row t8{"TYPE-8", "TDA", 8, 1, 1, 1, 0, 0, 0x0123, 0x0456, 0x0111, 0, 1};
  ChipSignature sig;
  for (FamilyMask f : {kFamilyUoc, kFamilyLeader, kFamilyUoc3, kFamilyTopPainter, kFamilyTopFighter}) {
    // The raw layout depends on the family, so the words are encoded once for each. GPF0 0x0123
    // becomes 0x2301 where bytes are swapped and 0x1023 for TopFighter, whose layout holds twelve
    // bits of a word; the top digit of each word here is 0, so nothing is lost.
    const ChipSignature part = RawSignature(t8, f);
    for (std::size_t i = 0; i < 4; ++i)
      sig.words[SignatureGroupOf(f) + i] = part.words[SignatureGroupOf(f) + i];
  }
  RecordingConsole console;
  ScanResult result;
  IdentifyChip(Table({t8}), sig, kAllFamilies | kIdentifyPartial | kIdentifyPrint, console, &result);
  EXPECT_EQ(result.words[0], 0u);
  EXPECT_EQ(console.Log(), "No match found.");
}

TEST(IdentifyChip, NothingIsWrittenWithoutThePrintFlag) {
  RecordingConsole console;
  ScanResult result;
  IdentifyChip(Table({kUoc}), RawSignature(kUoc, kFamilyUoc), kAllFamilies | kIdentifyDetailed, console,
               &result);
  EXPECT_EQ(result.words[0], kFamilyUoc);
  // Neither an empty table nor a null result may bring out the no-match text while printing is
  // off.
  IdentifyChip(ChipDatabase(), ChipSignature{}, kAllFamilies | kIdentifyDetailed, console, nullptr);
  EXPECT_TRUE(console.pieces.empty());
}

TEST(IdentifyChip, EmptyTableMatchesNothing) {
  RecordingConsole console;
  ScanResult result;
  // A leftover family value must be cleared even when there is no record to compare.
  result.words[0] = 0x7F;
  IdentifyChip(ChipDatabase(), RawSignature(kUoc, kFamilyUoc), kAllFamilies | kPrintDetailed, console,
               &result);
  EXPECT_EQ(result.words, ScanResult{}.words);
  EXPECT_EQ(console.Log(), "No match found.\r\n\r\n");
}

TEST(Report, BriefListsNamesSeparatedAndEndedByAFullStop) {
  const Row a{"UOC3-A", "TDA", 6, 131072, 131072, 16384, 0, 1, 0xFFFF, 0x7FFF, 0x3815, 0xFFFA, 10};
  Row b = a;
  b.name = "UOC3-B";
  Row c = a;
  c.name = "UOC3-C";
  RecordingConsole console;
  IdentifyChip(Table({a, b, c}), RawSignature(a, kFamilyUoc3), kAllFamilies | kIdentifyPrint, console);
  EXPECT_EQ(console.Log(), "UOC3-A, UOC3-B, UOC3-C.");
  // Each separator is a piece of its own, written ahead of the next name, so the last name is
  // followed by the full stop alone.
  EXPECT_EQ(console.pieces, (std::vector<std::string>{"UOC3-A", ", ", "UOC3-B", ", ", "UOC3-C", "."}));
}

TEST(Report, ConvertsOemNamesAndNamesAnUnknownBasis) {
  // The name is split after its first byte because a hex escape runs on over any hex digits that
  // follow and would swallow B and C. P26 is 1 here, so the report has no words about a missing
  // P26.
  const Row r{
      "\x8E"
      "BC\xE1",
      "UOC",
      3,
      65536,
      65536,
      9216,
      0,
      1,
      0x123,
      0x456,
      0x111,
      0,
      25};
  RecordingConsole console;
  IdentifyChip(Table({r}), RawSignature(r, kFamilyUoc), kFamilyPainter2 | kFamilyUoc | kPrintDetailed,
               console);
  EXPECT_EQ(console.Log(),
            "Signature by UOC description: GPF0=0x123, GPF1=0x456, GPF2=0x111, GPF3=0x000.\r\n\r\n"
            "Possible chip type:\r\n"
            "\u00C4BC\u00DF, code 65536 bytes, char 9216 bytes, based on unknown architecture.\r\n"
            "\r\n"
            "Boot-register value (by NXP/Philips datasheet): 0x7F.\r\n"
            "Chip features: QSS, FM-Radio, East/West, AM-mod, SECAM, NTSC, PAL.\r\n\r\n");
}

TEST(Report, LeaderWithoutBootValueEndsAfterTheRecords) {
  // Normalised GPF1 0x0800: bits 8-12 are 0x08, whose low three bits are clear.
  const Row r{"LEADER-Z", "UOC", 1, 65520, 56304, 4608, 0, 0, 0x0000, 0x0800, 0x0000, 0, 9};
  RecordingConsole console;
  ScanResult result;
  IdentifyChip(Table({r}), RawSignature(r, kFamilyLeader), kAllFamilies | kPrintDetailed, console, &result);
  EXPECT_EQ(result.words[0], kFamilyLeader);
  // One family in a detailed report would otherwise bring the boot lines; the clear bits in GPF1
  // hold them back. The Leader heading prints its words with four hex digits where the UOC heading
  // has three.
  EXPECT_EQ(
      console.Log(),
      "Signature by UOC-Leader description: GPF0=0x0000, GPF1=0x0800, GPF2=0x0000, GPF3=0x0000.\r\n\r\n"
      "Possible chip type:\r\n"
      "LEADER-Z, total memory 65520 bytes [code 56304 bytes, char 4608 bytes], based on LeaderF1/64k.\r\n"
      "\r\n");
}

TEST(Report, LeaderBootValueFortyOneListsQssThenPal) {
  // GPF1 0x4100 has 0x01 in bits 8 to 12, so there is a boot value, and the high byte 0x41 is what
  // gets printed. It has two bits set and lists two features, as 0x7F has seven bits and lists
  // seven.
  const Row r{"LEADER-Q", "UOC", 5, 65520, 56304, 4608, 0, 0, 0x0000, 0x4100, 0x0000, 0, 6};
  RecordingConsole console;
  IdentifyChip(Table({r}), RawSignature(r, kFamilyLeader), kAllFamilies | kPrintDetailed, console);
  EXPECT_EQ(console.Log(),
            "Signature by UOC-Leader description: GPF0=0x0000, GPF1=0x4100, GPF2=0x0000, GPF3=0x0000.\r\n\r\n"
            "Possible chip type:\r\n"
            "LEADER-Q, total memory 65520 bytes [code 56304 bytes, char 4608 bytes], based on "
            "Painter-Leader/32k.\r\n"
            "\r\n"
            "Boot-register value (by NXP/Philips datasheet): 0x41.\r\n"
            "Chip features: QSS, PAL.\r\n\r\n");
}

}  // namespace
}  // namespace korvane
