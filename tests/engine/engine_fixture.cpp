#include "engine_fixture.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "engine/command_dispatch.h"

namespace korvane::test {

const ChipDatabase& ShippedDatabase() {
  static const ChipDatabase database = [] {
    ChipDatabase loaded;
    // A failed load is charged to the test that first asks for the table; later callers get the
    // same object without a new message.
    if (LoadChipDatabase(loaded) != ChipDbStatus::kOk) ADD_FAILURE() << "the shipped chip table did not load";
    return loaded;
  }();
  return database;
}

EngineFixture::EngineFixture() : programmer(port.AddProgrammer()) {
  programmer.KeepTrace(true);
  link.SetStopFlag(&shared.stopRequest);
  link.SetWatchdog(&shared.watchdogCounter);
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The process id keeps two test runs (two checkouts, two builds) apart.
  std::string folder = "korvane-engine-" + std::to_string(::getpid()) + "-";
  if (info != nullptr) folder += std::string(info->test_suite_name()) + "-" + info->name();
  for (char& c : folder) {
    if (c == '/') c = '_';
  }
  tempFolder_ = std::filesystem::temp_directory_path() / folder;
  std::error_code ignored;
  std::filesystem::remove_all(tempFolder_, ignored);
  std::filesystem::create_directories(tempFolder_);
}

EngineFixture::~EngineFixture() {
  // Runs in the destructor body, while the port, clock and shared words are still alive.
  CloseProgrammer(link);
  std::error_code ignored;
  std::filesystem::remove_all(tempFolder_, ignored);
}

sim::SimChip& EngineFixture::InsertChip(std::string_view recordName) {
  std::unique_ptr<sim::SimChip> chip = sim::MakeChipByName(database, recordName);
  if (chip == nullptr) {
    ADD_FAILURE() << "no chip-table record named " << recordName;
    chip = sim::MakeChipOfFamily(database, ChipMode::kUoc);
  }
  programmer.InsertChip(std::move(chip));
  return Chip();
}

sim::SimChip& EngineFixture::InsertChipOfFamily(ChipMode family) {
  programmer.InsertChip(sim::MakeChipOfFamily(database, family));
  return Chip();
}

sim::SimChip& EngineFixture::Chip() {
  sim::SimChip* chip = programmer.Chip();
  if (chip == nullptr) {
    ADD_FAILURE() << "the socket is empty";
    programmer.InsertChip(sim::MakeChipOfFamily(database, ChipMode::kUoc));
    chip = programmer.Chip();
  }
  return *chip;
}

bool EngineFixture::Connect() { return OpenProgrammer(link) != kNoUsbHandle; }

LinkStatus EngineFixture::Run(OperatorCommand command) {
  shared.pendingCommand.store(static_cast<std::uint32_t>(command), std::memory_order_release);
  const LinkStatus status = RunCommand(context, command);
  shared.pendingCommand.store(0, std::memory_order_release);
  return status;
}

std::filesystem::path EngineFixture::TempPath(std::string_view name) const { return tempFolder_ / name; }

void EngineFixture::WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "could not write " << path;
}

std::vector<std::uint8_t> EngineFixture::ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "could not read " << path;
    return {};
  }
  // Stream-buffer iterators copy raw bytes, whitespace included.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> EngineFixture::ChipImage() { return Chip().SaveImage(); }

void EngineFixture::LoadChipImage(std::span<const std::uint8_t> image) {
  if (!Chip().LoadImage(image)) ADD_FAILURE() << "the chip took no image of " << image.size() << " bytes";
}

}  // namespace korvane::test
