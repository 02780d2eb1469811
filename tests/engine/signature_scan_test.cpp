// The signature scan on the simulated programmer: what Sign reports for a
// chip of each family, which groups it reads and clears, and what it tells
// the operator when it finds several chips or none.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/signature_scan.h"
#include "engine_fixture.h"

namespace korvane::test {
namespace {

// These pieces are joined into whole expected logs and compared for equality, so each carries its
// own line breaks, down to the blank line that closes it.
constexpr std::string_view kSignHeader = "READ CHIP SIGNATURE\r\n\r\n";
// Expected only where a test leaves op.presets.signScan as the fixture set it; with no group
// enabled another line stands here.
constexpr std::string_view kScanningAll =
    "Scanning for UOC / UOC+ / Painter-I / Painter-II / UOC-Leader / Painter-Leader / UOC-III / Painter-3 / "
    "Painter-5 / LOC-I / LOC-II / UOC-Top Painter / Painter1-Top / UOC-Top Fighter / Leader-Top.\r\n\r\n";
// It has no line break after it: it is the last text of a log. Some tests also search for it to
// show that a scan did not complete.
constexpr std::string_view kComplete = "Operation complete.";
constexpr std::string_view kNoChipWarning =
    "WARNING! Can't find chip in socket! Check for connection!\r\n\r\n";

// The loop includes 5, so a full scan reports six steps, from SetProgress(0/5) to
// SetProgress(5/5). A scan with nothing to do reports just the first and the last of them.
std::vector<std::string> ScanProgress() {
  std::vector<std::string> steps;
  for (int i = 0; i <= 5; ++i) steps.push_back("SetProgress(" + std::to_string(i) + "/5)");
  return steps;
}

using SignatureScanTest = EngineFixture;

// One chip of each family, by the chip-table row that tells it apart.
struct SignRow {
  const char* chip;
  // Compared for equality with the outcome's first scan word, so a second family's bit there fails
  // the row as well.
  FamilyMask family;
  // All the text between the scanning line and the completion line, so it must end with its own
  // blank line.
  std::string report;
};

// The signature words are printed with three hex digits in some families and with four in others,
// as the UOC-Leader and UOC-III rows show. The boot-register and feature lines stand in the UOC
// and UOC-Leader rows only. A new row has to copy such differences exactly, since the log is
// compared as a whole.
const SignRow kSignRows[] = {
    {"OM8363H/N3/4", kFamilyUoc,
     "Signature by UOC description: GPF0=0x77F, GPF1=0x2F6, GPF2=0x222, GPF3=0x000.\r\n\r\n"
     "Possible chip type:\r\n"
     "OM8363H/N3/4, 10 teletext page(s), code 98304 bytes, char 9216 bytes, based on Painter-Plus/128k.\r\n"
     "\r\n"
     "Boot-register value (by NXP/Philips datasheet): 0x17.\r\n"
     "Chip features: East/West, SECAM, NTSC, PAL.\r\n\r\n"},
    {"SAA5500/M3", kFamilyPainter1,
     "Signature by Painter-I description: GPF0=0xFC9, GPF1=0xFFF, GPF2=0x000, GPF3=0x000.\r\n\r\n"
     "Possible chip type:\r\n"
     "SAA5500/M3, code 16384 bytes, char 9216 bytes, P26 is not present, based on Painter1.10/128k.\r\n"
     "\r\n"},
    {"SAA5645/M1", kFamilyPainter2,
     "Signature by Painter-II description: GPF0=0xDFD, GPF1=0xFFF, GPF2=0x091, GPF3=0x000.\r\n\r\n"
     "Possible chip type:\r\n"
     "SAA5645/M1, code 131072 bytes, char 12288 bytes, P26 is not present, based on Painter2/192k.\r\n"
     "\r\n"},
    {"OM8370PS/N3/A", kFamilyLeader,
     "Signature by UOC-Leader description: GPF0=0xF7FF, GPF1=0x23FF, GPF2=0x2001, GPF3=0x0000.\r\n\r\n"
     "Possible chip type:\r\n"
     "OM8370PS/N3/A, total memory 65520 bytes [code 56304 bytes, char 4608 bytes], based on LeaderF1/64k.\r\n"
     "\r\n"
     "Boot-register value (by NXP/Philips datasheet): 0x03.\r\n"
     "Chip features: NTSC, PAL.\r\n\r\n"},
    {"UOC3_128k", kFamilyUoc3,
     "Signature by UOC-III description: GPF0=0xFFFF, GPF1=0x7FFF, GPF2=0x3815, GPF3=0xFFFA.\r\n\r\n"
     "Possible chip type:\r\n"
     "UOC3_128k, 10 teletext page(s), code 131072 bytes, char 16384 bytes, based on Painter3/128k.\r\n"
     "\r\n"},
    {"TDA11115H1/N1/1", kFamilyTopPainter,
     "Signature by UOC-Top Painter description: GPF0=0x77D, GPF1=0x074, GPF2=0x44B, GPF3=0x000.\r\n\r\n"
     "Possible chip type:\r\n"
     "TDA11115H1/N1/1, code 32768 bytes, char 9216 bytes, P26 is not present, based on Painter1-TOP.\r\n"
     "\r\n"},
    {"TDA11106H1/N1/3", kFamilyTopFighter,
     "Signature by UOC-Top Fighter description: GPF0=0xF79, GPF1=0x0FF, GPF2=0x420, GPF3=0x000.\r\n\r\n"
     "Possible chip type:\r\n"
     "TDA11106H1/N1/3, total memory 81900 bytes [code 65516 bytes, char 8192 bytes], based on "
     "LeaderTOP/80k.\r\n"
     "\r\n"},
};

class SignReport : public EngineFixture, public ::testing::WithParamInterface<SignRow> {};

TEST_P(SignReport, NamesTheChipInTheSocket) {
  const SignRow& row = GetParam();
  InsertChip(row.chip);
  ASSERT_TRUE(Connect());

  EXPECT_EQ(Run(OperatorCommand::kSign), LinkStatus::kOk);
  // Equality over the whole log, not a search, also catches an extra line, a missing one or a
  // changed order.
  EXPECT_EQ(op.Log(),
            std::string(kSignHeader) + std::string(kScanningAll) + row.report + std::string(kComplete));
  EXPECT_EQ(op.StatusText(), "Operation complete");
  EXPECT_EQ(op.EventsStartingWith("SetProgress"), ScanProgress());
  EXPECT_EQ(context.outcome.kind, OutcomeKind::kCompleted);
  EXPECT_EQ(context.outcome.scan.words[0], row.family);
}

// No name generator is given, so the rows are numbered: chip names such as OM8363H/N3/4 hold
// slashes, which GoogleTest does not allow in a test name.
INSTANTIATE_TEST_SUITE_P(EachFamily, SignReport, ::testing::ValuesIn(kSignRows));

// An empty socket is not a failed command: the status is kOk and the log ends as complete, with
// the warning between the missing match and that ending.
TEST_F(SignatureScanTest, EmptySocketWarnsAndAsksThenCompletes) {
  programmer.RemoveChip();
  ASSERT_TRUE(Connect());
  // Scripted before the run, because the prompt comes up inside it; ScriptDone below then shows
  // that it was really asked.
  op.Script(Prompt::kNoChip, Answer::kOk);

  EXPECT_EQ(Run(OperatorCommand::kSign), LinkStatus::kOk);
  EXPECT_EQ(op.Log(), std::string(kSignHeader) + std::string(kScanningAll) + "No match found.\r\n\r\n" +
                          std::string(kNoChipWarning) + std::string(kComplete));
  EXPECT_TRUE(op.ScriptDone());
}

TEST_F(SignatureScanTest, UnknownButReadableSignatureIsNotTakenForAnEmptySocket) {
  // A known chip is the base, so that it answers as a UOC chip does and just its four signature
  // words are strange.
  sim::SimChip& chip = InsertChip("OM8363H/N3/4");
  // Four different words that no record holds.
  chip.Set(sim::SimMemory::kChar, 0x9FE, 0x0123);
  chip.Set(sim::SimMemory::kChar, 0x9FF, 0x0456);
  chip.Set(sim::SimMemory::kChar, 0xBFE, 0x0789);
  chip.Set(sim::SimMemory::kChar, 0xBFF, 0x0ABC);
  ASSERT_TRUE(Connect());

  EXPECT_EQ(Run(OperatorCommand::kSign), LinkStatus::kOk);
  // The warning about a missing chip must not follow "No match found." here: words that differ
  // from each other prove that something answered.
  EXPECT_EQ(op.Log(), std::string(kSignHeader) + std::string(kScanningAll) + "No match found.\r\n\r\n" +
                          std::string(kComplete));
  EXPECT_EQ(context.outcome.scan.words[0], 0U);
  // A script is told the words, to look the chip up or record it.
  EXPECT_EQ(context.outcome.kind, OutcomeKind::kNoMatch);
  // An assertion that ends the test, so that the words are looked at only if the outcome says they
  // were read.
  ASSERT_TRUE(context.outcome.signatureRead);
  // The words of all groups lie in one flat array; a group constant is the index of the first of
  // its four words.
  const auto uoc = context.outcome.signature.words.begin() + ChipSignature::kUocGroup;
  EXPECT_TRUE(std::any_of(uoc, uoc + 4, [](std::uint16_t w) { return w != 0; }));
}

TEST_F(SignatureScanTest, TwoChipsOfDifferentFamiliesAbortTheReportAfterBothLines) {
  InsertChip("OM8363H/N3/4");
  programmer.InsertSecondChip(sim::MakeChipByName(database, "OM8370PS/N3/A"));
  ASSERT_TRUE(Connect());
  op.Script(Prompt::kManyChips, Answer::kOk);

  // The abort shows in the log, the status text and the outcome kind, while the returned status
  // stays kOk: the link itself did not fail.
  EXPECT_EQ(Run(OperatorCommand::kSign), LinkStatus::kOk);
  const std::string log = op.Log();
  EXPECT_NE(log.find("OM8363H/N3/4,"), std::string::npos) << log;
  EXPECT_NE(log.find("OM8370PS/N3/A,"), std::string::npos) << log;
  EXPECT_TRUE(log.ends_with("Operation aborted!")) << log;
  EXPECT_EQ(log.find(kComplete), std::string::npos) << log;
  EXPECT_EQ(op.StatusText(), "Operation aborted!");
  EXPECT_EQ(context.outcome.kind, OutcomeKind::kAborted);
  EXPECT_TRUE(context.outcome.scan.ManyFamilies());
  EXPECT_TRUE(op.ScriptDone());
}

// Calls ScanSignatures directly instead of running Sign, and takes the families found through the
// result record. Two families are no error at this level: the call returns kOk and the caller has
// to look at ManyFamilies.
TEST_F(SignatureScanTest, TwoChipsInAutosetModeLeaveTheTellingToTheCaller) {
  InsertChip("OM8363H/N3/4");
  programmer.InsertSecondChip(sim::MakeChipByName(database, "OM8370PS/N3/A"));
  ASSERT_TRUE(Connect());
  ChipSignature signature;
  ScanResult result;

  EXPECT_EQ(ScanSignatures(context, &signature, kScanPrint, &result), LinkStatus::kOk);
  EXPECT_TRUE(result.ManyFamilies());
  // Exactly these two bits: a further family in the mask would fail the test too.
  EXPECT_EQ(result.Families(), kFamilyUoc | kFamilyLeader);
  // The names only: no header, no prompt (the script is empty), no abort line.
  EXPECT_EQ(op.Log().find("Operation"), std::string::npos) << op.Log();
  EXPECT_TRUE(op.EventsStartingWith("Prompt").empty());
}

TEST_F(SignatureScanTest, NoGroupEnabledScansNothingAndCompletes) {
  InsertChip("OM8363H/N3/4");
  ASSERT_TRUE(Connect());
  op.presets.signScan = 0;
  // Cleared after connecting, so that the empty trace at the end speaks of the scan alone.
  programmer.ClearTrace();

  EXPECT_EQ(Run(OperatorCommand::kSign), LinkStatus::kOk);
  EXPECT_EQ(op.Log(), std::string(kSignHeader) +
                          "All chip types for scan disable: scanning is impossible!\r\n" +
                          std::string(kComplete));
  // The progress jumps from the first step to the last, with no step for a group between them.
  EXPECT_EQ(op.EventsStartingWith("SetProgress"),
            (std::vector<std::string>{"SetProgress(0/5)", "SetProgress(5/5)"}));
  EXPECT_TRUE(programmer.Trace().empty());
}

// The link is connected first, so the refusal comes from the null record and not from a missing
// connection.
TEST_F(SignatureScanTest, MissingSignatureRecordIsRefused) {
  ASSERT_TRUE(Connect());
  EXPECT_EQ(ScanSignatures(context, nullptr, kScanPrint), LinkStatus::kInvalidParameters);
}

TEST_F(SignatureScanTest, LinkFailureEndsTheScanWithItsStatus) {
  InsertChip("OM8363H/N3/4");
  ASSERT_TRUE(Connect());
  // Set after Connect, so that the unplugging meets the scan and not the connecting.
  programmer.Faults().unplugAtCommand = 2;

  const LinkStatus status = Run(OperatorCommand::kSign);
  // The exact code is left open; what counts is that the outcome carries the same status that the
  // command returned.
  EXPECT_NE(status, LinkStatus::kOk);
  EXPECT_EQ(context.outcome.kind, OutcomeKind::kFailed);
  EXPECT_EQ(context.outcome.status, status);
  EXPECT_EQ(op.Log().find(kComplete), std::string::npos);
}

// Which groups end up in the signature for a chip and a set of scanned groups:
// a UOC-Top read fills both UOC-Top groups, and the group not asked for is
// cleared; the UOC-III group is not read once a UOC-Top chip answered.
struct GroupRow {
  const char* name;
  const char* chip;
  // 0 where the chip's own family is not among the scanned groups, although the chip is in the
  // socket.
  FamilyMask found;
  SignScanPresets groups;
  // Whether any of the group's four words is nonzero after the scan; the same holds for the next
  // field.
  bool topPainterWords;
  bool topFighterWords;
};

// In the second row a Top Painter chip is scanned with the Top Fighter group but not its own: no
// family is found and both UOC-Top groups end as zeros. The third row is the reverse case. The
// first and last rows enable both groups, and just the group of the chip's own family keeps its
// words.
const GroupRow kGroupRows[] = {
    {"TopPainterWithBothTopGroups", "TDA11115H1/N1/1", kFamilyTopPainter,
     kScanUoc3 | kScanTopPainter | kScanTopFighter, true, false},
    {"TopPainterWithFighterGroupOnly", "TDA11115H1/N1/1", 0, kScanUoc3 | kScanTopFighter, false, false},
    {"FighterWithPainterGroupOnly", "TDA11106H1/N1/3", 0, kScanUoc3 | kScanTopPainter, false, false},
    {"FighterWithBothTopGroups", "TDA11106H1/N1/3", kFamilyTopFighter, kScanTopPainter | kScanTopFighter,
     false, true},
};

class ScanGroups : public EngineFixture, public ::testing::WithParamInterface<GroupRow> {};

TEST_P(ScanGroups, ReadsAndClearsTheRightGroups) {
  const GroupRow& row = GetParam();
  InsertChip(row.chip);
  ASSERT_TRUE(Connect());
  op.presets.signScan = row.groups;
  ChipSignature signature;
  ScanResult result;

  ASSERT_EQ(ScanSignatures(context, &signature, kScanPrint, &result), LinkStatus::kOk);
  EXPECT_EQ(result.Families(), row.found);
  // One nonzero word is enough, since a real signature may hold zeros, as GPF3 does in several
  // rows of kSignRows. The lambda refers to signature, so it tells what the scan left there.
  const auto groupSet = [&](std::size_t first) {
    for (std::size_t i = first; i < first + 4; ++i) {
      if (signature.words[i] != 0) return true;
    }
    return false;
  };
  EXPECT_EQ(groupSet(ChipSignature::kTopPainterGroup), row.topPainterWords);
  EXPECT_EQ(groupSet(ChipSignature::kTopFighterGroup), row.topFighterWords);
  // Holds for every row: three of them enable the UOC-III group and must find it unread or
  // cleared, the last does not enable it.
  EXPECT_FALSE(groupSet(ChipSignature::kUoc3Group));
}

INSTANTIATE_TEST_SUITE_P(TopChips, ScanGroups, ::testing::ValuesIn(kGroupRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Scans the same chip twice over one connection, the second time with the UOC-III group added, and
// compares the number of trace entries. The trace is cleared before each scan, so each count
// covers one scan.
TEST_F(SignatureScanTest, UocThreeGroupAddsNoExchangeOnceATopChipAnswered) {
  InsertChip("TDA11115H1/N1/1");
  ASSERT_TRUE(Connect());
  ChipSignature signature;

  op.presets.signScan = kScanTopPainter;
  programmer.ClearTrace();
  ASSERT_EQ(ScanSignatures(context, &signature, kScanPrint), LinkStatus::kOk);
  const std::size_t withoutUoc3 = programmer.Trace().size();

  op.presets.signScan = kScanTopPainter | kScanUoc3;
  programmer.ClearTrace();
  ASSERT_EQ(ScanSignatures(context, &signature, kScanPrint), LinkStatus::kOk);
  EXPECT_EQ(programmer.Trace().size(), withoutUoc3);
}

// CheckSignature after a sequence has prepared its chip.
struct CheckRow {
  const char* name;
  const char* chip;
  FamilyMask mask;
  // Four equal words are what makes a signature look empty, whatever their value: 0x0555 warns for
  // a UOC chip just as 0xFFFF does.
  std::uint16_t word;  // written to all four signature words
  bool warns;
};

// The last two rows differ in family only: four words of 0xFFFF warn for UOC but are accepted for
// UOC-III.
const CheckRow kCheckRows[] = {
    {"UocFourEqualWords", "OM8363H/N3/4", kFamilyUoc, 0x0555, true},
    {"UocFourErasedWords", "OM8363H/N3/4", kFamilyUoc, 0xFFFF, true},
    {"Uoc3FourErasedWords", "UOC3_128k", kFamilyUoc3, 0xFFFF, false},
};

class CheckSignatureRows : public EngineFixture, public ::testing::WithParamInterface<CheckRow> {};

TEST_P(CheckSignatureRows, WarnsOnlyForAnEmptyLookingSignature) {
  const CheckRow& row = GetParam();
  sim::SimChip& chip = InsertChip(row.chip);
  for (const std::size_t word : {0x9FE, 0x9FF, 0xBFE, 0xBFF}) chip.Set(sim::SimMemory::kChar, word, row.word);
  ASSERT_TRUE(Connect());
  // The UOC rows need this step before the check; the UOC-III row goes to CheckSignature straight
  // after connecting.
  if (row.mask == kFamilyUoc) {
    ASSERT_EQ(PrepareUocTarget(link), LinkStatus::kOk);
  }

  // The check only warns: it returns kOk in every row, so a caller cannot tell a doubtful
  // signature from the status.
  EXPECT_EQ(CheckSignature(context, row.mask), LinkStatus::kOk);
  EXPECT_EQ(op.Log(),
            row.warns ? "Invalid chip signature: this chip may be bad! Check for connection!\r\n\r\n" : "");
}

INSTANTIATE_TEST_SUITE_P(Masks, CheckSignatureRows, ::testing::ValuesIn(kCheckRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the UOC rows above: the same preparation, but the chip keeps its own,
// differing words, and the log must stay empty.
TEST_F(SignatureScanTest, CheckSignatureOfAGoodChipSaysNothing) {
  InsertChip("OM8363H/N3/4");
  ASSERT_TRUE(Connect());
  ASSERT_EQ(PrepareUocTarget(link), LinkStatus::kOk);
  EXPECT_EQ(CheckSignature(context, kFamilyUoc), LinkStatus::kOk);
  EXPECT_EQ(op.Log(), "");
}

// Fills one group and leaves the others as a new record has them. Those count as uniform and
// unanswered, so a case's result depends on the filled group alone. The index first + 3 must still
// lie inside the array.
ChipSignature WithGroup(std::size_t first, std::uint16_t a, std::uint16_t b, std::uint16_t c,
                        std::uint16_t d) {
  ChipSignature signature;
  signature.words[first] = a;
  signature.words[first + 1] = b;
  signature.words[first + 2] = c;
  signature.words[first + 3] = d;
  return signature;
}

TEST(SignatureIsUniform, EqualWordsInEveryGroupButErasedUocThree) {
  struct Case {
    ChipSignature signature;
    bool uniform;
    FamilyMask answered;  // AnsweredFamilies: never empty unless uniform
  };
  // One odd word makes a group count as answered, wherever it stands: 1, 1, 1, 2 and 0, 0, 5, 0
  // both do. Differing words in the UOC group give three families at once, because UOC, Painter-I
  // and Painter-II share that group. For UOC-III, four times 0xFFFF is an answer, but four times
  // 0x1234 is not.
  const Case cases[] = {
      {ChipSignature{}, true, 0},
      {WithGroup(ChipSignature::kUocGroup, 7, 7, 7, 7), true, 0},
      {WithGroup(ChipSignature::kUocGroup, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF), true, 0},
      {WithGroup(ChipSignature::kUocGroup, 0x77F, 0x2F6, 0x222, 0), false,
       kFamilyUoc | kFamilyPainter1 | kFamilyPainter2},
      {WithGroup(ChipSignature::kLeaderGroup, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF), true, 0},
      {WithGroup(ChipSignature::kUoc3Group, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF), false, kFamilyUoc3},
      {WithGroup(ChipSignature::kUoc3Group, 0x1234, 0x1234, 0x1234, 0x1234), true, 0},
      {WithGroup(ChipSignature::kTopFighterGroup, 1, 1, 1, 2), false, kFamilyTopFighter},
      {WithGroup(ChipSignature::kTopPainterGroup, 0, 0, 5, 0), false, kFamilyTopPainter},
  };
  // The cases have no names, so the index in the message tells which one failed.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(SignatureIsUniform(cases[i].signature), cases[i].uniform) << "case " << i;
    EXPECT_EQ(AnsweredFamilies(cases[i].signature), cases[i].answered) << "case " << i;
  }
}

// Sign tells an empty socket, and a chip that refuses programming mode, from a
// chip that answers: the front-ends say different things for each.
TEST_F(SignatureScanTest, TheOutcomeSaysWhetherAChipAnswered) {
  struct Case {
    const char* what;
    bool empty;
    std::uint32_t refused;
    bool answered;
  };
  const Case cases[] = {
      {"a chip the table knows", false, 0, true},
      {"an empty socket", true, 0, false},
      {"programming mode refused", false, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InsertChip("UOC3_128k");
    // Both faults are set on every pass, also to false and 0, so that one case's fault does not
    // reach the next: all three share one fixture.
    programmer.Faults().emptySocket = c.empty;
    programmer.Faults().refusePmEntries = c.refused;
    // Both cases without an answer bring up the same prompt; the chip that answers must ask
    // nothing.
    if (!c.answered) op.Script(Prompt::kNoChip, Answer::kOk);
    ASSERT_TRUE(Connect());
    ASSERT_EQ(Run(OperatorCommand::kSign), LinkStatus::kOk);
    // The value is optional, so its presence is asserted before the next line dereferences it.
    ASSERT_TRUE(context.outcome.chipAnswered.has_value());
    EXPECT_EQ(*context.outcome.chipAnswered, c.answered);
    EXPECT_EQ(context.outcome.kind, c.answered ? OutcomeKind::kCompleted : OutcomeKind::kNoMatch);
    EXPECT_TRUE(op.ScriptDone());
  }
}

}  // namespace
}  // namespace korvane::test
