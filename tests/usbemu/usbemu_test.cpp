#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "chipdb/chipdb.h"
#include "emulated_bus.h"
#include "program_spawn.h"

namespace korvane::usbemu {
namespace {

namespace fs = std::filesystem;

const ChipDatabase& Database() {
  static const ChipDatabase db = [] {
    ChipDatabase d;
    LoadChipDatabase(d);
    return d;
  }();
  return db;
}

class OverUsb : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    home_ = fs::temp_directory_path() / ("korvane-usbemu-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(home_);
    fs::create_directories(home_);
  }
  void TearDown() override { fs::remove_all(home_); }

  ProgramResult Run(const std::vector<std::string>& args) {
    return RunProgram(KORVANE_CLI_PATH, args, home_);
  }

  EmulatedBus bus_{Database()};
  fs::path home_;
};

TEST_F(OverUsb, Smoke) {
  std::string error;
  ASSERT_NE(bus_.Add({"family=uoc3", ""}, error), nullptr) << error;
  const ProgramResult usb = Run({"--programmer", "usb", "sign"});
  const ProgramResult sim = Run({"--programmer", "sim:family=uoc3", "sign"});
  EXPECT_EQ(usb.exitCode, 0) << usb.err;
  EXPECT_EQ(usb.out, sim.out) << usb.err;
}

}  // namespace
}  // namespace korvane::usbemu
