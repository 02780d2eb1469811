// A chip made from a record answers the signature reads so that the words
// identify that record, and only its own family.
#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "core/null_console.h"
#include "sim_test_support.h"

namespace korvane {
namespace {

using test::SimFixture;

// Every group read, as the scan does it, into one signature.
ChipSignature ScanAll(ProgrammerLink& link) {
  ChipSignature signature;
  const SpmPresets presets{0, 0, 0};
  EXPECT_EQ(PrepareUocTarget(link), LinkStatus::kOk);
  EXPECT_EQ(ReadUocSignature(link, signature), LinkStatus::kOk);
  EXPECT_EQ(ReadLeaderSignature(link, signature), LinkStatus::kOk);
  EXPECT_EQ(SetIdleState(link), LinkStatus::kOk);
  EXPECT_EQ(ReadUoc3Signature(link, presets, signature), LinkStatus::kOk);
  EXPECT_EQ(ReadTopSignature(link, presets, signature), LinkStatus::kOk);
  return signature;
}

// Family and sizes identification found for the signature.
ScanResult Identify(const ChipSignature& signature, const ChipDatabase& db = test::ShippedTable()) {
  NullConsole console;
  ScanResult result;
  IdentifySignature(db, signature, kAllFamilies, false, false, console, &result);
  return result;
}

TEST_F(SimFixture, EachFamilysSignatureIdentifiesItsRecord) {
  struct Case {
    std::string_view chip;
    std::size_t sizeWord;  // ScanResult word holding the record's code or total size
    FamilyMask family;
    std::uint32_t size;
  };
  const Case cases[] = {
      {test::kUocName, 1, kFamilyUoc, 98304},
      {test::kPainter1Name, 4, kFamilyPainter1, 16384},
      {test::kPainter2Name, 7, kFamilyPainter2, 131072},
      {test::kLeaderName, 10, kFamilyLeader, 65520},
      {test::kUoc3Name, 11, kFamilyUoc3, 131072},
      {test::kTopPainterName, 15, kFamilyTopPainter, 32768},
      {test::kTopFighterName, 14, kFamilyTopFighter, 81900},
  };
  OpenLink();
  for (const Case& c : cases) {
    programmer.RemoveChip();
    Insert(c.chip);
    const ScanResult result = Identify(ScanAll(link));
    EXPECT_EQ(result.words[0], c.family) << c.chip;
    EXPECT_EQ(result.words[c.sizeWord], c.size) << c.chip;
  }
}

// A record that gives no char memory still makes a chip its words identify.
TEST_F(SimFixture, SignatureCellsExistWhateverTheRecordsCharSize) {
  const ChipDatabase db = ChipDatabase::Copy(
      std::string_view("\"TINY-UOC\";\"UOC\";3;16384;16384;0;0;0;1000;2000;3000;0;15\r\n"
                       "\"TINY-TOP\";\"TDA111XX\";9;16384;16384;0;0;0;1001;2001;3001;0;20\r\n"));
  OpenLink();
  for (const auto& [name, family] :
       {std::pair{"TINY-UOC", kFamilyUoc}, std::pair{"TINY-TOP", kFamilyTopPainter}}) {
    programmer.RemoveChip();
    programmer.InsertChip(sim::MakeChipByName(db, name));
    EXPECT_EQ(Identify(ScanAll(link), db).words[0], family) << name;
  }
}

TEST_F(SimFixture, SignatureSurvivesAFactoryErase) {
  Insert(test::kTopFighterName);
  OpenLink();
  Chip().Set(sim::SimMemory::kFighter, 20479, 0);
  Chip().Erase();
  EXPECT_EQ(Identify(ScanAll(link)).words[0], kFamilyTopFighter);
}

TEST_F(SimFixture, SecondChipOfAnotherFamilyShowsAsTwoFamilies) {
  Insert(test::kUocName);
  programmer.InsertSecondChip(sim::MakeChipByName(test::ShippedTable(), test::kTopPainterName));
  OpenLink();
  const ScanResult result = Identify(ScanAll(link));
  EXPECT_EQ(result.Families(), kFamilyUoc | kFamilyTopPainter);
  EXPECT_TRUE(result.ManyFamilies());
}

// Both chips of the pair the direct bus carries, each first in turn, the
// first one holding data everywhere the second keeps its signature words:
// the second is still found, and reading the first gives its data elsewhere.
TEST_F(SimFixture, ASecondChipOnTheDirectBusIsFoundWhateverTheFirstHolds) {
  struct Pair {
    std::string_view first;
    std::string_view second;
    sim::SimMemory memory;  // of the first, where the second's words lie
    std::array<std::size_t, 4> cells;
  };
  const Pair pairs[] = {
      {test::kLeaderName, test::kUocName, sim::SimMemory::kLeader, {0x9FE, 0x9FF, 0xBFE, 0xBFF}},
      {test::kUocName, test::kLeaderName, sim::SimMemory::kChar, {0x7FF8, 0x7FF9, 0x7FFA, 0x7FFB}},
  };
  OpenLink();
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.first);
    programmer.RemoveChip();
    Insert(pair.first);
    programmer.InsertSecondChip(sim::MakeChipByName(test::ShippedTable(), pair.second));
    for (const std::size_t cell : pair.cells) Chip().Set(pair.memory, cell, 0x1234);
    Chip().Set(pair.memory, 0x100, 0x0246);

    const ScanResult result = Identify(ScanAll(link));
    EXPECT_TRUE(result.ManyFamilies());
    EXPECT_EQ(result.Families(), kFamilyUoc | kFamilyLeader);
    std::array<std::uint8_t, 2> word{};
    ASSERT_EQ(PrepareUocTarget(link), LinkStatus::kOk);
    ASSERT_EQ(ReadChipWords(link, word.data(), kCharBase + 0x100, 1), LinkStatus::kOk);
    EXPECT_EQ(word[0], 0x02);
    EXPECT_EQ(word[1], 0x46);
    ASSERT_EQ(SetIdleState(link), LinkStatus::kOk);
  }
}

TEST_F(SimFixture, EmptySocketIdentifiesNothing) {
  Insert(test::kUoc3Name);
  programmer.Faults().emptySocket = true;
  OpenLink();
  EXPECT_EQ(Identify(ScanAll(link)).words[0], 0u);
}

}  // namespace
}  // namespace korvane
