/*
 * Feeds command-line options and saved settings to ApplyPresetOptions and checks which one wins.
 * Apply works on a copy of the settings, which the options change while the run's own choices are
 * filled in; an empty message means success. The last test carries the result on into
 * CliPresetPanel, where a later Autoset replaces the chip type and the area has to fit the new
 * one.
 */
#include "cli/cli_presets.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "settings/chip_presets.h"

// GCC 12 takes the disengaged std::optional<std::string> members of an
// options record for uninitialised strings once the record is inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace korvane::cli {
namespace {

struct Applied {
  std::string message;
  Settings settings;
  RunPresets run;
};

// The settings come by value, so a test can apply several options to the same saved settings
// without one run affecting the next.
Applied Apply(const CliOptions& options, Settings settings = DefaultSettings()) {
  Applied applied{{}, std::move(settings), {}};
  applied.message = ApplyPresetOptions(options, applied.settings, applied.run);
  return applied;
}

TEST(CliPresets, AValueTheChipTypeDoesNotOfferIsAnErrorListingTheOffered) {
  struct Case {
    CliOptions options;
    std::string says;
  };
  Case cases[4];
  cases[0].options.chip.emplace("uoc");
  cases[0].options.codeSize.emplace("256K");
  cases[0].says = "--code-size: UOC / UOC+ does not offer \"256K\"; offered: 32K, 48K, 64K, 96K, 128K.";
  cases[1].options.chip.emplace("leader");
  cases[1].options.charSize.emplace("9K");
  cases[1].says = "--char-size: UOC-Leader does not offer \"9K\"; offered: split.";
  cases[2].options.chip.emplace("uoc");
  // With teletext off, P26 is not among the areas. The last test gives the same area and type
  // without this option, and there it is accepted.
  cases[2].options.teletext = false;
  cases[2].options.area.emplace("p26");
  cases[2].says = "--area: UOC / UOC+ does not offer \"p26\"; offered: all, code, char.";
  cases[3].options.chip.emplace("uoc4");
  // Only the start of the list is compared, so the names after painter-1 are not fixed here.
  cases[3].says = "--chip: \"uoc4\" is not a valid value; valid: uoc, painter-1,";
  for (const Case& c : cases) {
    const Applied applied = Apply(c.options);
    EXPECT_NE(applied.message.find(c.says), std::string::npos) << applied.message;
  }
}

TEST(CliPresets, APickedChipTypeBringsItsDefaultsTheSavedOneKeepsItsSizes) {
  Settings saved = DefaultSettings();
  // Mode 1 is the uoc named below, so naming it again is no change of type and the saved 32K
  // stays.
  saved.chipMode = 1;
  saved.codeSize = 0x8000;
  CliOptions same;
  same.chip.emplace("uoc");
  EXPECT_EQ(Apply(same, saved).settings.codeSize, 0x8000U);

  CliOptions other;
  other.chip.emplace("painter-2");
  const Applied picked = Apply(other, saved);
  // Mode 3 is painter-2. The code size goes from the saved 32K to 256K, and the char size becomes
  // 12K.
  EXPECT_EQ(picked.settings.chipMode, 3);
  EXPECT_EQ(picked.settings.codeSize, 0x40000U);
  EXPECT_EQ(picked.settings.charSize, 0x3000U);

  other.codeSize.emplace("96K");
  EXPECT_EQ(Apply(other, saved).settings.codeSize, 0x18000U) << "a size given wins over the default";
}

TEST(CliPresets, FormatFollowsTheOptionThenTheExtensionThenTheSettings) {
  struct Case {
    const char* file;
    const char* format;  // nullptr: not given
    std::uint8_t savedBin;
    std::uint8_t expected;
  };
  // Upper case counts too, as in .I51. The extensions .h and .dat decide nothing, so the saved
  // value stays. A given format beats even a known extension: a.bin with hex gives 0.
  const Case cases[] = {
      {"a.bin", nullptr, 0, 1}, {"a.I51", nullptr, 0, 1}, {"a.hex", nullptr, 1, 0}, {"a.ihx", nullptr, 1, 0},
      {"a.h86", nullptr, 1, 0}, {"a.h", nullptr, 1, 1},   {"a.dat", nullptr, 1, 1}, {"a.dat", nullptr, 0, 0},
      {"a.bin", "hex", 1, 0},   {"a.hex", "bin", 0, 1},
  };
  for (const Case& c : cases) {
    Settings saved = DefaultSettings();
    saved.binFormat = c.savedBin;
    CliOptions options;
    options.file.emplace(c.file);
    if (c.format != nullptr) options.format.emplace(c.format);
    const Applied applied = Apply(options, saved);
    EXPECT_EQ(applied.settings.binFormat, c.expected) << c.file << " " << (c.format ? c.format : "-");
    EXPECT_EQ(applied.run.file, c.file);
  }
}

TEST(CliPresets, ThePanelReadsTheRunAndSettlesTheAreaAfterAutoset) {
  CliOptions options;
  options.chip.emplace("uoc");
  options.area.emplace("p26");
  options.dump.emplace("d.bin");
  Applied applied = Apply(options);
  ASSERT_TRUE(applied.message.empty()) << applied.message;
  applied.settings.autoset = 1;
  CliPresetPanel panel(applied.settings, applied.run);
  EXPECT_EQ(panel.ReadArea(), MemoryArea::kP26);
  EXPECT_TRUE(panel.ReadWriteDisabled());
  // Autoset finds a UOC-Leader, which offers all areas only.
  ScanResult leader;
  // Word 0 names the family and word 10 holds the Leader's whole memory, 0x10000 or 64K.
  leader.words[0] = kFamilyLeader;
  leader.words[10] = 0x10000;
  panel.ApplyAutoset(leader);
  EXPECT_EQ(panel.ReadChipMode(), ChipMode::kLeader);
  // P26 was picked for the UOC and is not offered here, so the area falls back to all. The char
  // size of 0 below stands for split.
  EXPECT_EQ(panel.ReadArea(), MemoryArea::kAll);
  EXPECT_EQ(panel.ReadCharSize(), 0U);
}

}  // namespace
}  // namespace korvane::cli
