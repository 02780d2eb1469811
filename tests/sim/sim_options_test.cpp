// The option string after "sim:": what each option builds, and a clear
// message, never a crash, for anything it cannot use.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "image/image.h"
#include "sim_test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Each test runs in a new fixture with its own scratch folder. Ports are locals of the test
// bodies, so they are gone before TearDown removes the folder and before the clock and error
// object they were built with.
class SimOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep tests that run at the same time out of each
    // other's folder.
    dir_ = fs::temp_directory_path() / ("korvane_sim_options_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  // Runs after failed assertions too. The error_code overloads do not throw, so trouble while
  // cleaning up cannot hide a test's own result. Owner rights on the folder come back first,
  // because removing entries needs write access to the folder that holds them.
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }

  // A null port means the options were refused, with the reason left in error_.message. Nothing
  // here clears that message, so a test that calls this repeatedly has to do it itself.
  std::unique_ptr<sim::SimPort> Make(std::string_view options) {
    return sim::MakeSimPort(options, test::ShippedTable(), clock_, error_);
  }

  // The stream is a temporary that closes at the end of its statement, so the bytes are on file
  // before the path is returned. Binary mode keeps them from being changed as line ends.
  fs::path File(std::string_view name, const std::vector<std::uint8_t>& bytes) {
    fs::path path = dir_ / std::string(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  VirtualClock clock_;
  sim::SimOptionsError error_;
  fs::path dir_;
};

TEST_F(SimOptions, BadOptionsGiveAMessageNamingTheProblem) {
  struct Case {
    std::string_view options;
    std::string_view named;  // a piece of the message
  };
  // Several values sit just past a limit: version=256 does not fit a byte, 70000 does not fit 16
  // bits, and 0x100000000 is one above the largest 32-bit address. The words option takes four
  // values, so three and five are both refused.
  const Case cases[] = {
      {"colour=red",
       "unknown simulator option 'colour'; known options: chip, family, words, second, image, save, "
       "count, serial, version, buffer, timing, seed, faults"},
      {"bogus", "unknown simulator option 'bogus'; known options: chip,"},
      {"chip", "simulator option 'chip' needs a value"},
      {"chip=NOSUCHCHIP", "NOSUCHCHIP"},
      {"family=painter9", "painter9"},
      {"family=8", "family"},
      {"count=0", "count"},
      {"count=65", "count"},
      {"count=two", "count"},
      {"version=256", "version"},
      {"buffer=-1", "buffer"},
      {"buffer=70000", "buffer"},
      {"timing=maybe", "timing"},
      {"seed=0x", "seed"},
      {"faults=unplug@block", "unplug@block"},
      {"faults=unplug@soon", "unplug@soon"},
      {"faults=wrongack@block3", "wrongack@block3"},
      {"faults=explode", "explode"},
      {"faults=flakycell", "use flakycell@ADDRESS"},
      {"faults=flakycell@", "use flakycell@ADDRESS"},
      {"faults=flakycell@0x", "use flakycell@ADDRESS"},
      {"faults=flakycell@0x100000000", "use flakycell@ADDRESS"},
      {"faults=deadcell@cell", "use deadcell@ADDRESS"},
      {"faults=", "faults"},
      {"seed=1,seed=2", "seed"},
      {"second=uoc", "family"},  // the default chip is a UOC / UOC+ already
      {"second=nothing", "nothing"},
      {"words=1/2/3", "words"},
      {"words=1/2/3/70000", "words"},
      {"words=1/2/3/4/5", "words"},
      {"image=/nonexistent/korvane/dump.bin", "dump.bin"},
      {"image=/dev/null", "/dev/null: a device, not a regular file"},
      {"image=/tmp", "/tmp: a folder, not a file"},
  };
  for (const Case& c : cases) {
    // Without this, a message left by the case before could satisfy the search below.
    error_.message.clear();
    EXPECT_EQ(Make(c.options), nullptr) << c.options;
    EXPECT_NE(error_.message.find(c.named), std::string::npos) << c.options << " -> " << error_.message;
  }
}

// These defaults matter elsewhere: a chip of the UOC family is already in place when no chip is
// named, which is why second=uoc clashes in the table of bad options.
TEST_F(SimOptions, EmptyOptionsGiveOneProgrammerWithAUocChip) {
  const auto port = Make("");
  ASSERT_NE(port, nullptr) << error_.message;
  EXPECT_TRUE(error_.message.empty());
  ASSERT_EQ(port->ProgrammerCount(), 1u);
  ASSERT_NE(port->Programmer(0).Chip(), nullptr);
  EXPECT_EQ(port->Programmer(0).Chip()->Family(), kFamilyUoc);
  EXPECT_FALSE(port->Timing().enabled);
}

TEST_F(SimOptions, EachOptionShapesThePort) {
  // Commas part the options and plus signs part the faults inside one option. The second chip is
  // accepted here because leader is another family than the named chip's.
  const auto port = Make(
      "chip=tda11115h1/n1/1,count=2,serial=ABC,version=0,buffer=600,timing=on,seed=9,"
      "faults=unplug@block40+refusepm@2+deadcell@0x10+flakycell@0x20+flakycell@7+emptysocket,second=leader");
  ASSERT_NE(port, nullptr) << error_.message;
  ASSERT_EQ(port->ProgrammerCount(), 2u);
  // The given serial goes to the first programmer alone; the second gets its position as eight
  // digits. Both carry the same prefix.
  EXPECT_EQ(port->Programmer(0).Identity().serial, "KORVANE-ABC");
  EXPECT_EQ(port->Programmer(1).Identity().serial, "KORVANE-00000002");
  EXPECT_EQ(port->Programmer(1).Identity().version, 0);
  EXPECT_EQ(port->Programmer(1).Identity().bufferSize, 600);
  EXPECT_TRUE(port->Timing().enabled);
  // Chip, fault plan and seed are repeated for every programmer, so both must show the same
  // values.
  for (std::size_t i = 0; i < 2; ++i) {
    sim::SimProgrammer& p = port->Programmer(i);
    ASSERT_NE(p.Chip(), nullptr);
    EXPECT_EQ(p.Chip()->Name(), test::kTopPainterName);
    const sim::FaultPlan& plan = p.Faults();
    EXPECT_EQ(plan.unplugAtBlock, 40);
    EXPECT_EQ(plan.refusePmEntries, 2u);
    EXPECT_EQ(plan.deadCodeCells, std::vector<std::size_t>{0x10});
    // A repeated fault adds to the list in the order written, and addresses may be hexadecimal or
    // decimal: 0x20, then 7.
    EXPECT_EQ(plan.flakyCodeCells, (std::vector<std::size_t>{0x20, 7}));
    EXPECT_TRUE(plan.emptySocket);
    EXPECT_EQ(plan.seed, 9u);
  }
}

TEST_F(SimOptions, WordsGiveAChipOfTheKindWithSignatureWordsOfItsOwn) {
  // Hexadecimal and decimal may be mixed, and 65535 is the largest value a 16-bit signature word
  // can hold.
  const auto port = Make("family=uoc3,words=0x1234/2/0xABCD/65535");
  ASSERT_NE(port, nullptr) << error_.message;
  const sim::SimChip* chip = port->Programmer(0).Chip();
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->Family(), kFamilyUoc3);
  EXPECT_EQ(chip->SignatureWords(), (std::array<std::uint16_t, 4>{0x1234, 2, 0xABCD, 0xFFFF}));
}

TEST_F(SimOptions, CliPicksTheSecondProgrammerBySerial) {
  const auto port = Make("count=2,family=leader");
  ASSERT_NE(port, nullptr) << error_.message;
  ProgrammerLink link(*port, clock_);
  // The serial is matched without the prefix that the programmer's identity carries, and the link
  // stores it in that short form.
  ASSERT_NE(OpenProgrammer(link, "00000002"), kNoUsbHandle);
  EXPECT_EQ(link.serial, "00000002");
  EXPECT_EQ(port->Programmer(1).Chip()->Family(), kFamilyLeader);
}

TEST_F(SimOptions, ImageLoadsIntoTheChipAndIsOnlyRead) {
  // 0x10000 bytes make 0x8000 words. The low byte comes first, so 0x34, 0x12 reads back as 0x1234
  // in cell 0.
  std::vector<std::uint8_t> dump(0x10000, 0xFF);
  dump[0] = 0x34;
  dump[1] = 0x12;
  const fs::path image = File("leader.bin", dump);
  // With write permission gone, opening the image for writing would fail for an ordinary user, so
  // loading has to manage with reading.
  fs::permissions(image, fs::perms::owner_read);
  const auto port = Make("image=" + image.string());
  ASSERT_NE(port, nullptr) << error_.message;
  sim::SimChip* chip = port->Programmer(0).Chip();
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->Family(), kFamilyLeader) << "the image's size chooses the family";
  EXPECT_EQ(chip->Get(sim::SimMemory::kLeader, 0), 0x1234u);
  // Word 0x7FF8 lies at byte 0xFFF0 of the dump, where a leader chip keeps its signature. No chip
  // was named, so the image's 0xFF bytes replace the record's words.
  EXPECT_EQ(chip->Get(sim::SimMemory::kLeader, 0x7FF8), 0xFFFFu) << "the dump's words, not the record's";
}

TEST_F(SimOptions, NamedChipKeepsItsSignatureOverTheImage) {
  const fs::path image = File("blank.bin", std::vector<std::uint8_t>(0x61000, 0xFF));
  const auto port = Make("chip=OM8363H/N3/4,image=" + image.string());
  ASSERT_NE(port, nullptr) << error_.message;
  // 1919 is 0x77F, so the cell must read 0xF77F. Had the blank image been kept there, it would
  // read 0xFFFF.
  EXPECT_EQ(port->Programmer(0).Chip()->Get(sim::SimMemory::kChar, 0x9FE), 0xF000u | 1919u);
}

TEST_F(SimOptions, ImageTooLargeForTheChipIsRefused) {
  // 0x61000 bytes is far above the 0x10000 a leader chip takes. Because the family is given, the
  // size cannot choose a fitting one instead.
  const fs::path image = File("uoc.bin", std::vector<std::uint8_t>(0x61000, 0xFF));
  EXPECT_EQ(Make("family=leader,image=" + image.string()), nullptr);
  EXPECT_NE(error_.message.find("uoc.bin"), std::string::npos) << error_.message;
}

TEST_F(SimOptions, SaveWritesTheChipWhenThePortGoesAway) {
  const fs::path saved = dir_ / "after.hex";
  {
    // The inner block ends the port's life, and that is what writes the file; reading it back
    // before the closing brace would be too early.
    const auto port = Make("family=top-fighter,save=" + saved.string());
    ASSERT_NE(port, nullptr) << error_.message;
    port->Programmer(0).Chip()->Set(sim::SimMemory::kFighter, 0, 0x04030201);
  }
  std::vector<std::uint8_t> back(kImageCapacity);
  // Goes in as the room in the buffer and comes back as the image's length: 0x14000 bytes, or
  // 20480 cells of four bytes. Each cell is stored low byte first, so 0x04030201 starts with 0x01.
  std::uint32_t length = kImageCapacity;
  ASSERT_EQ(ReadHexImage(saved, back.data(), length), FileError::kOk);
  EXPECT_EQ(length, 0x14000u);
  EXPECT_EQ(back[0], 0x01);
  EXPECT_EQ(back[3], 0x04);
}

TEST_F(SimOptions, ChipImageFileReadsHexByNameAndRefusesWhatDoesNotFit) {
  // One data record puts 0x34, 0x12 at address 0, followed by the end record. The checksum brings
  // the byte sum to zero: 0x02 + 0x34 + 0x12 is 0x48, and 0xB8 completes it to 0x100. The
  // upper-case extension must still select the hex reader.
  const std::string hex = ":020000003412B8\r\n:00000001FF\r\n";
  const fs::path file = File("start.HEX", std::vector<std::uint8_t>(hex.begin(), hex.end()));
  auto leader = sim::MakeChipByName(test::ShippedTable(), test::kLeaderName);
  ASSERT_EQ(sim::LoadChipImageFile(*leader, file), FileError::kOk);
  EXPECT_EQ(leader->Get(sim::SimMemory::kLeader, 0), 0x1234u);

  // One byte more than the chip holds, and all zeros, so a partial load would turn cell 0 into 0.
  // The old 0x1234 shows that a refused file leaves the chip untouched.
  const fs::path large = File("large.bin", std::vector<std::uint8_t>(0x10001, 0x00));
  EXPECT_EQ(sim::LoadChipImageFile(*leader, large), FileError::kBufferTooSmall);
  EXPECT_EQ(leader->Get(sim::SimMemory::kLeader, 0), 0x1234u);
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// A table line is outside input: its sizes are bounded by what a chip of the
// family holds before any memory is made for it.
// A table line with a control byte is cleaned in the reader's own buffer,
// which is gone once the record is found: the chip keeps its name all the same.
TEST_F(SimOptions, AChipKeepsTheNameOfARecordFromACleanedLine) {
  // The tab inside the line is the control byte that forces the cleaning.
  const ChipDatabase database = ChipDatabase::Copy(
      std::string_view("\"OM8363H/N3/4\";\"UOC\";3;98304;98304;9216;10\t1;1;1919;758;546;0;15\r\n"));
  // The record is found by family in one round and by name in the other, and the direct build
  // below takes a third way in; the name has to outlive the lookup in all of them.
  for (const std::string_view options : {"family=uoc", "chip=OM8363H/N3/4"}) {
    SCOPED_TRACE(options);
    auto port = sim::MakeSimPort(options, database, clock_, error_);
    ASSERT_NE(port, nullptr) << error_.message;
    EXPECT_EQ(port->Programmer(0).Chip()->Name(), "OM8363H/N3/4");
  }
  auto chip = sim::MakeChipOfFamily(database, ChipMode::kUoc);
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->Name(), "OM8363H/N3/4");
}

TEST_F(SimOptions, RecordsLargerThanTheirFamilyHoldsAreRefused) {
  const fs::path table = dir_ / "chips.txt";
  // The temporary stream closes at the end of this statement, so the loader below sees the whole
  // table.
  std::ofstream(table)
      << "\"ATLIMIT\";\"UOC\";3;131072;131072;9216;10;1;1919;758;546;0;15\n"
         "\"CODEABOVE\";\"UOC\";3;131073;131073;9216;10;1;1919;758;546;0;15\n"
         "\"CODEHUGE\";\"UOC\";3;4294967295;4294967295;9216;10;1;1919;758;546;0;15\n"
         "\"CHARHUGE\";\"UOC\";3;98304;98304;4294967295;10;1;1919;758;546;0;15\n"
         "\"UOC3LIMIT\";\"TDA11XXX\";6;262144;262144;16384;10;1;65535;32767;14357;65530;10\n"
         "\"UOC3CHARABOVE\";\"TDA11XXX\";6;131072;131072;16385;10;1;65535;32767;14357;65530;10\n"
         "\"LEADERHUGE\";\"UOC\";1;4294967295;4294967295;4294967295;0;0;63487;9215;8193;0;9\n";
  ChipDatabase database;
  // Loading accepts the oversized records; the size limits apply later, when a chip is built from
  // one.
  ASSERT_EQ(LoadChipDatabaseFile(table, database), ChipDbStatus::kOk);
  struct Case {
    std::string_view options;
    std::string_view refused;  // the message; empty when the port opens
    // Zero means the code size is not compared.
    std::size_t codeCells;
  };
  // ATLIMIT sits exactly on the UOC limits and CODEABOVE is one byte over; 4294967295 is the
  // largest 32-bit value. Names are found whatever their case, but the message gives the table's
  // spelling. A bad second chip refuses the whole port, even though the first one fits.
  const Case cases[] = {
      {"chip=ATLIMIT", "", 131072},
      {"chip=UOC3LIMIT", "", 262144},
      {"chip=LEADERHUGE", "", 0},  // one memory of a fixed size, whatever the record says
      {"chip=CODEABOVE",
       "simulator chip: chip-table record 'CODEABOVE': its code size 131073 is above the 131072 bytes a "
       "UOC / UOC+ chip holds",
       0},
      {"chip=CODEHUGE",
       "simulator chip: chip-table record 'CODEHUGE': its code size 4294967295 is above the 131072 bytes a "
       "UOC / UOC+ chip holds",
       0},
      {"chip=charhuge,words=1/2/3/4",
       "simulator chip: chip-table record 'CHARHUGE': its char size 4294967295 is above the 9216 words a "
       "UOC / UOC+ chip holds",
       0},
      {"chip=UOC3CHARABOVE",
       "simulator chip: chip-table record 'UOC3CHARABOVE': its char size 16385 is above the 16384 words a "
       "UOC-III / UOC-V chip holds",
       0},
      {"chip=UOC3LIMIT,second=CODEHUGE",
       "simulator second chip 'CODEHUGE': chip-table record 'CODEHUGE': its code size 4294967295 is above "
       "the 131072 bytes a UOC / UOC+ chip holds",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    auto port = sim::MakeSimPort(c.options, database, clock_, error_);
    // The message is not cleared between rounds, and the cases that open come first. One placed
    // after a refusal would also depend on MakeSimPort emptying the message.
    EXPECT_EQ(error_.message, c.refused);
    // A port and a refusal message exclude each other: one of the two must be there, never both.
    ASSERT_EQ(port != nullptr, c.refused.empty());
    if (port != nullptr && c.codeCells != 0) {
      EXPECT_EQ(port->Programmer(0).Chip()->MemorySize(sim::SimMemory::kCode), c.codeCells);
    }
  }
  // Built directly, an oversized record gives no chip either.
  EXPECT_EQ(sim::MakeChipByName(database, "CODEHUGE"), nullptr);
}

}  // namespace
}  // namespace korvane
