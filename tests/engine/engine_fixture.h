#pragma once
// The ground every engine test stands on: a virtual clock, a simulated port
// with one programmer, the link over it, the shared words, the recording
// operator and the engine context that ties them together. Time moves only
// when the engine sleeps or pauses, so every wait runs at once.
//
//   class ReadTest : public EngineFixture {};
//   TEST_F(ReadTest, CopiesTheChip) {
//     InsertChip("OM8363H/N3/4");
//     ASSERT_TRUE(Connect());
//     op.presets.fileName = TempPath("dump.hex");
//     EXPECT_EQ(Run(OperatorCommand::kRead), LinkStatus::kOk);
//     EXPECT_EQ(op.Log(), "READ CHIP\r\n...");
//   }
//
// A chip is made from a chip-table record (by name) or as the first record of
// a family; it starts erased apart from its signature words.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "chipdb/chipdb.h"
#include "core/clock.h"
#include "engine/engine_context.h"
#include "fake_operator.h"
#include "link/link.h"
#include "sim/sim.h"

namespace korvane::test {

// The chip table compiled into the program; loaded once.
const ChipDatabase& ShippedDatabase();

class EngineFixture : public ::testing::Test {
 protected:
  EngineFixture();
  ~EngineFixture() override;

  // Puts a chip into the socket (replacing one that is there) and returns it.
  sim::SimChip& InsertChip(std::string_view recordName);
  sim::SimChip& InsertChipOfFamily(ChipMode family);
  // The chip in the socket; fails the test when the socket is empty.
  sim::SimChip& Chip();

  // Opens the programmer as the cycle's reconnect does; true when it opened.
  bool Connect();

  // Runs one command to its end on this thread through the engine's dispatch,
  // with the command posted first and cleared after, as the cycle does.
  LinkStatus Run(OperatorCommand command);

  // A path in a folder of this test's own, removed when the test ends.
  std::filesystem::path TempPath(std::string_view name) const;
  static void WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
  static std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path);

  // The chip's memories in its family's image layout, and back.
  std::vector<std::uint8_t> ChipImage();
  void LoadChipImage(std::span<const std::uint8_t> image);

  const ChipDatabase& database = ShippedDatabase();
  VirtualClock clock;
  sim::SimPort port{clock};
  sim::SimProgrammer& programmer;
  ProgrammerLink link{port, clock};
  SharedWords shared;
  FakeOperator op;
  EngineContext context{link, op, op, op, database, clock, shared};

 private:
  std::filesystem::path tempFolder_;
};

}  // namespace korvane::test
