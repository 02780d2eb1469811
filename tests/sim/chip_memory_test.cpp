// The chip models' memories: flash rules, erase registers, the edge of
// each memory, and the image layouts the chips load and save.
#include <gtest/gtest.h>

#include <functional>

#include "sim_test_support.h"

namespace korvane {
namespace {

using sim::SimMemory;
using test::SimFixture;

// Starts each test with a UOC-III chip already in programming mode, which its register writes
// require.
class SimUoc3Flash : public SimFixture {
 protected:
  void SetUp() override {
    Insert(test::kUoc3Name);
    OpenLink();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a chip
    // outside programming mode.
    ASSERT_EQ(EnterUoc3Pm(link), LinkStatus::kOk);
  }

  // Sends one block of 256 equal bytes to the code memory. The address counts 16-byte units, not
  // bytes.
  LinkStatus WriteCode(std::uint16_t address, std::uint8_t value) {
    std::array<std::uint8_t, 256> block{};
    block.fill(value);
    return SpmTransfer(link, SpmOperation::kWriteUoc3, block.data(), 0x80, address, 1);
  }
};

TEST_F(SimUoc3Flash, WriteOnlyClearsBits) {
  // No erase comes between the two writes, so the cells keep the bits set in both: 0xF0 & 0x3C is
  // 0x30.
  ASSERT_EQ(WriteCode(0, 0xF0), LinkStatus::kOk);
  ASSERT_EQ(WriteCode(0, 0x3C), LinkStatus::kOk);
  std::array<std::uint8_t, 16> read{};
  ASSERT_EQ(SpmTransfer(link, SpmOperation::kReadUoc3, read.data(), 0xC0, 0, 1), LinkStatus::kOk);
  for (std::uint8_t b : read) EXPECT_EQ(b, 0x30);
}

TEST_F(SimUoc3Flash, EraseRegistersSetTheirBlocksBackToOnes) {
  // All three memories start at zero, so an erased cell stands out as ones and an erase that
  // reaches too far is visible.
  for (std::size_t i = 0; i < Chip().MemorySize(SimMemory::kCode); ++i) Chip().Set(SimMemory::kCode, i, 0);
  for (std::size_t i = 0; i < Chip().MemorySize(SimMemory::kChar); ++i) Chip().Set(SimMemory::kChar, i, 0);
  for (std::size_t i = 0; i < Chip().MemorySize(SimMemory::kP26); ++i) Chip().Set(SimMemory::kP26, i, 0);

  // The value picks a 32K block: 1 covers 0x8000 to 0xFFFF. Both edges are checked, along with the
  // neighbouring byte on each side, which must stay zero.
  ASSERT_EQ(WriteUoc3Register(link, 0x44, 1), LinkStatus::kOk);
  EXPECT_EQ(Chip().Get(SimMemory::kCode, 0x7FFF), 0x00u);
  EXPECT_EQ(Chip().Get(SimMemory::kCode, 0x8000), 0xFFu);
  EXPECT_EQ(Chip().Get(SimMemory::kCode, 0xFFFF), 0xFFu);
  EXPECT_EQ(Chip().Get(SimMemory::kCode, 0x10000), 0x00u);

  // Clears the char words from 0 to 16383 in one go, except for the identification cells checked
  // below.
  ASSERT_EQ(WriteUoc3Register(link, 0x53, 0), LinkStatus::kOk);
  EXPECT_EQ(Chip().Get(SimMemory::kChar, 0), 0xFFFFu);
  EXPECT_EQ(Chip().Get(SimMemory::kChar, 16383), 0xFFFFu);
  EXPECT_EQ(Chip().Get(SimMemory::kP26, 0), 0x00u) << "the char erase leaves P26 alone";
  EXPECT_EQ(Chip().Get(SimMemory::kChar, 0x9FE), 0x0000u) << "the identification cells survive";
  EXPECT_EQ(Chip().Get(SimMemory::kChar, 0xBFF), 0x0000u) << "the identification cells survive";

  // P26 has its own erase, through a different register, and it reaches the last cell, 4095.
  ASSERT_EQ(WriteUoc3Register(link, 0x42, 8), LinkStatus::kOk);
  EXPECT_EQ(Chip().Get(SimMemory::kP26, 0), 0xFFu);
  EXPECT_EQ(Chip().Get(SimMemory::kP26, 4095), 0xFFu);
}

TEST_F(SimFixture, RegisterWritesNeedProgrammingMode) {
  Insert(test::kUoc3Name);
  OpenLink();
  // Zeroed so that an erase carried out despite the error would turn the cell back into ones.
  Chip().Set(SimMemory::kCode, 0, 0);
  EXPECT_EQ(WriteUoc3Register(link, 0x44, 0), LinkStatus::kBusFailure);
  EXPECT_EQ(Chip().Get(SimMemory::kCode, 0), 0u);
}

// One read and one write just past the end of each memory, through the
// command the family uses: the read gives erased cells, the write is lost.
TEST_F(SimFixture, AddressesBeyondAMemoryReadErasedAndIgnoreWrites) {
  OpenLink();
  // One row of the table: how to reach the memory, how wide a cell is and what an erased one reads
  // as. The memory member supplies the size, and so the index just past the end.
  struct Case {
    std::string_view chip;
    // Moves one unit at a cell index: data in for a write, out for a read.
    std::function<LinkStatus(ProgrammerLink&, std::size_t, std::uint8_t*, bool)> access;
    std::size_t unitBytes;
    std::uint32_t erased;
    SimMemory memory;
  };
  // Builds the accessor for chips addressed linearly: the cell index is added to the base of its
  // memory. The returned function holds copies of both parameters, because it is called after this
  // one has returned.
  const auto direct = [](std::uint32_t base, bool words) {
    return [base, words](ProgrammerLink& l, std::size_t index, std::uint8_t* data, bool write) {
      const auto address = static_cast<std::uint32_t>(base + index);
      if (write) {
        // Writing needs control state 2 first, while reading prepares the target instead. A
        // failure in either step is returned as it is, so the caller's ASSERT shows it.
        if (const LinkStatus s = SetControlState(l, 2); s != LinkStatus::kOk) return s;
        return words ? WriteChipWords(l, data, address, 1) : WriteChipBytes(l, data, address, 1);
      }
      if (const LinkStatus s = PrepareUocTarget(l); s != LinkStatus::kOk) return s;
      return words ? ReadChipWords(l, data, address, 1) : ReadChipBytes(l, data, address, 1);
    };
  };
  // Declared before the accessors, which hold a reference to it and run later in this test.
  const SpmPresets presets{0, 0, 0};
  // Builds the byte accessor for the code memory of UOC-Top Painter; the two selectors choose the
  // memory for reading and for writing. Programming mode is entered on every call, so an access
  // does not depend on an earlier one.
  const auto topBytes = [&presets](std::uint8_t readSel, std::uint8_t writeSel) {
    return
        [&presets, readSel, writeSel](ProgrammerLink& l, std::size_t index, std::uint8_t* data, bool write) {
          if (const LinkStatus s = EnterTopPmWithRetry(l, presets); s != LinkStatus::kOk) return s;
          std::array<std::uint8_t, 1024> block{};
          // A transfer moves a block, not a single cell, so the whole buffer carries the value to
          // write. After a read the first byte is the cell asked for.
          block.fill(data[0]);
          const auto address = static_cast<std::uint16_t>(index);
          if (write) return SpmTransfer(l, SpmOperation::kWriteCode, block.data(), writeSel, address, 1);
          const LinkStatus s = SpmTransfer(l, SpmOperation::kReadBytes, block.data(), readSel, address, 1);
          data[0] = block[0];
          return s;
        };
  };
  // Cells here are four bytes wide and the address counts cells, so four bytes are copied each
  // way.
  const auto fighter = [&presets](ProgrammerLink& l, std::size_t index, std::uint8_t* data, bool write) {
    if (const LinkStatus s = EnterTopPmWithRetry(l, presets); s != LinkStatus::kOk) return s;
    std::array<std::uint8_t, 128> block{};
    std::copy_n(data, 4, block.begin());
    const auto address = static_cast<std::uint16_t>(index);
    if (write) return SpmTransfer(l, SpmOperation::kWriteFighter, block.data(), 136, address, 1);
    const LinkStatus s = SpmTransfer(l, SpmOperation::kReadTop, block.data(), 12, address, 1);
    std::copy_n(block.begin(), 4, data);
    return s;
  };
  const auto uoc3 = [&presets](ProgrammerLink& l, std::size_t index, std::uint8_t* data, bool write) {
    if (const LinkStatus s = EnterUoc3PmWithRetry(l, presets); s != LinkStatus::kOk) return s;
    std::array<std::uint8_t, 256> block{};
    block.fill(data[0]);
    // The address counts 16-byte units: byte index 0x8000 becomes 0x800. An index that is not a
    // multiple of 16 would be rounded down, so the caller has to pass an aligned one.
    const auto address = static_cast<std::uint16_t>(index / 16);
    if (write) return SpmTransfer(l, SpmOperation::kWriteUoc3, block.data(), 0x80, address, 1);
    const LinkStatus s = SpmTransfer(l, SpmOperation::kReadUoc3, block.data(), 0xC0, address, 1);
    data[0] = block[0];
    return s;
  };
  const Case cases[] = {
      {test::kUocName, direct(kCodeBase, false), 1, 0xFF, SimMemory::kCode},
      {test::kUocName, direct(kCharBase, true), 2, 0xFFFF, SimMemory::kChar},
      {test::kPainter1Name, direct(kP26Base, false), 1, 0xFF, SimMemory::kP26},  // a chip without P26
      {test::kLeaderName, direct(kCharBase, true), 2, 0xFFFF, SimMemory::kLeader},
      {test::kUoc3Name, uoc3, 1, 0xFF, SimMemory::kCode},
      {test::kTopPainterName, topBytes(12, 136), 1, 0xFF, SimMemory::kCode},
      {test::kTopFighterName, fighter, 4, 0xFFFFFFFF, SimMemory::kFighter},
  };
  for (const Case& c : cases) {
    // The same programmer serves all rows, so the previous chip comes out before the next goes in.
    programmer.RemoveChip();
    Insert(c.chip);
    // The size is also the first index past the end, since cells count from zero.
    const std::size_t end = Chip().MemorySize(c.memory);
    const std::vector<std::uint8_t> before = Chip().SaveImage();
    // Zeros are the telling value to write: flash writes clear bits, so a write that wrapped round
    // to a real cell would change the image wherever that cell held ones.
    std::array<std::uint8_t, 4> data{};
    ASSERT_EQ(c.access(link, end, data.data(), true), LinkStatus::kOk) << c.chip;
    // Compares the whole image, so a stray write is found wherever it landed.
    EXPECT_EQ(Chip().SaveImage(), before) << c.chip;
    // The buffer still holds the zeros just written, so ones in it must have come from the read.
    ASSERT_EQ(c.access(link, end, data.data(), false), LinkStatus::kOk) << c.chip;
    std::uint32_t value = 0;
    // Joins the unit's bytes into one number to compare with the erased value: FF FF gives 0xFFFF
    // for a word.
    for (std::size_t b = 0; b < c.unitBytes; ++b) value = value << 8 | data[b];
    EXPECT_EQ(value, c.erased) << c.chip;
    // Asking the model directly must agree with what came over the link.
    EXPECT_EQ(Chip().Get(c.memory, end), c.erased) << c.chip;
  }
}

// The char word 0x0123 at index 8 as each family's transfers carry it.
TEST_F(SimFixture, CharWordsTravelInEachFamilysByteOrder) {
  OpenLink();
  const SpmPresets presets{0, 0, 0};
  std::array<std::uint8_t, 1024> block{};

  Insert(test::kUocName);
  // Words of this chip have 12 bits and the upper four read as ones, so 0x0123 is held as 0xF123.
  Chip().Set(SimMemory::kChar, 8, 0xF123);
  ASSERT_EQ(PrepareUocTarget(link), LinkStatus::kOk);
  ASSERT_EQ(ReadChipWords(link, block.data(), kCharBase + 8, 1), LinkStatus::kOk);
  EXPECT_EQ(block[0], 0xF1) << "UOC group: high byte first";
  EXPECT_EQ(block[1], 0x23);

  programmer.RemoveChip();
  Insert(test::kUoc3Name);
  Chip().Set(SimMemory::kChar, 8, 0x0123);
  ASSERT_EQ(EnterUoc3PmWithRetry(link, presets), LinkStatus::kOk);
  // Address 1 is the second 16-byte unit. At two bytes a word it starts at word 8.
  ASSERT_EQ(SpmTransfer(link, SpmOperation::kReadUoc3, block.data(), 0xD3, 1, 1), LinkStatus::kOk);
  EXPECT_EQ(block[0], 0x23) << "UOC-III: low byte first, 8 words a 16-byte unit";
  EXPECT_EQ(block[1], 0x01);
  // Ones leave flash cells as they are, so the other words in the block are not altered.
  block.fill(0xFF);
  block[2] = 0x00;  // word 9 of the block written at address 1
  block[3] = 0x0F;
  ASSERT_EQ(SpmTransfer(link, SpmOperation::kWriteUoc3, block.data(), 0x93, 1, 1), LinkStatus::kOk);
  // The low byte travels first, so 0x00 then 0x0F makes 0x0F00.
  EXPECT_EQ(Chip().Get(SimMemory::kChar, 9), 0x0F00u);

  programmer.RemoveChip();
  Insert(test::kTopPainterName);
  Chip().Set(SimMemory::kChar, 8, 0xF123);
  ASSERT_EQ(EnterTopPmWithRetry(link, presets), LinkStatus::kOk);
  // Here the address counts words, so 8 is the index itself and not a unit number.
  ASSERT_EQ(SpmTransfer(link, SpmOperation::kReadWords, block.data(), 20, 8, 1), LinkStatus::kOk);
  EXPECT_EQ(block[0], 0xF1) << "UOC-Top Painter reads the high part first";
  EXPECT_EQ(block[1], 0x23);
  block.fill(0xFF);
  block[0] = 0x45;
  block[1] = 0xF6;
  ASSERT_EQ(SpmTransfer(link, SpmOperation::kWriteChar, block.data(), 144, 8, 1), LinkStatus::kOk);
  // The cell still held 0xF123 from the step above. Only clearing bits would have left 0xF001, so
  // this write replaces the word.
  EXPECT_EQ(Chip().Get(SimMemory::kChar, 8), 0xF645u) << "and takes the low byte first";
}

TEST(SimChipImage, FamilyLayoutsPlaceTheWordsWhereTheFilesKeepThem) {
  const ChipDatabase& db = test::ShippedTable();
  auto leader = sim::MakeChipByName(db, test::kLeaderName);
  // A single word lies as two neighbouring bytes, low byte first.
  leader->Set(SimMemory::kLeader, 0, 0x1234);
  const auto leaderImage = leader->SaveImage();
  ASSERT_EQ(leaderImage.size(), 0x10000u);
  EXPECT_EQ(leaderImage[0], 0x34);
  EXPECT_EQ(leaderImage[1], 0x12);

  auto uoc = sim::MakeChipByName(db, test::kUocName);
  // The low and high parts are kept 0x10000 apart: word 5 has its low byte at 0x40005 and its high
  // byte at 0x50005. 0x0ABC gives 0xBC there and, with the unused upper four bits set, 0xFA.
  uoc->Set(SimMemory::kChar, 5, 0x0ABC);
  const auto uocImage = uoc->SaveImage();
  ASSERT_EQ(uocImage.size(), 0x61000u);
  EXPECT_EQ(uocImage[0x40005], 0xBC);
  EXPECT_EQ(uocImage[0x50005], 0xFA) << "12-bit words keep their upper bits as ones in the file";

  auto uoc3 = sim::MakeChipByName(db, test::kUoc3Name);
  // Same split as above, but the words use all 16 bits, so the high byte is kept as 0x12 without
  // added ones.
  uoc3->Set(SimMemory::kChar, 5, 0x1234);
  const auto uoc3Image = uoc3->SaveImage();
  EXPECT_EQ(uoc3Image[0x40005], 0x34);
  EXPECT_EQ(uoc3Image[0x50005], 0x12);

  auto fighter = sim::MakeChipByName(db, test::kTopFighterName);
  // Cell 1 takes bytes 4 to 7 with the lowest byte first, so byte 4 is 0x44 and byte 7 is 0x11.
  fighter->Set(SimMemory::kFighter, 1, 0x11223344);
  const auto fighterImage = fighter->SaveImage();
  ASSERT_EQ(fighterImage.size(), 0x14000u);
  EXPECT_EQ(fighterImage[4], 0x44);
  EXPECT_EQ(fighterImage[7], 0x11);
}

TEST(SimChipImage, LoadTakesBackWhatSaveGaveAndRefusesAnOversizedImage) {
  const ChipDatabase& db = test::ShippedTable();
  for (std::string_view name :
       {test::kUocName, test::kLeaderName, test::kUoc3Name, test::kTopPainterName, test::kTopFighterName}) {
    auto chip = sim::MakeChipByName(db, name);
    auto image = chip->SaveImage();
    // A recognisable pattern in every byte the chip keeps.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    ASSERT_TRUE(chip->LoadImage(image)) << name;
    // The reference is this first save and not the pattern, because a chip may not keep every bit:
    // 12-bit words come back with their upper four bits as ones. Loading that save into a second
    // chip must then reproduce it exactly.
    const auto once = chip->SaveImage();
    auto copy = sim::MakeChipByName(db, name);
    ASSERT_TRUE(copy->LoadImage(once)) << name;
    EXPECT_EQ(copy->SaveImage(), once) << name;

    // One byte more than the chip's own image is enough to be refused. The copy is used because
    // its contents are already known to equal the first save.
    image.push_back(0);
    EXPECT_FALSE(copy->LoadImage(image)) << name;
    EXPECT_EQ(copy->SaveImage(), once) << name << ": a refused image changes nothing";
  }
}

TEST(SimChipImage, ShortImageLeavesTheRestErased) {
  auto leader = sim::MakeChipByName(test::ShippedTable(), test::kLeaderName);
  // Cleared beforehand, so the final check shows that loading erases the cells the image does not
  // reach instead of leaving their old contents.
  leader->Set(SimMemory::kLeader, 100, 0);
  // Two bytes fill exactly one word, 0x1234 with the low byte first.
  const std::vector<std::uint8_t> image = {0x34, 0x12};
  ASSERT_TRUE(leader->LoadImage(image));
  EXPECT_EQ(leader->Get(SimMemory::kLeader, 0), 0x1234u);
  EXPECT_EQ(leader->Get(SimMemory::kLeader, 100), 0xFFFFu);
}

}  // namespace
}  // namespace korvane
