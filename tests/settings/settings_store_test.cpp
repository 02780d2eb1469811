/*
 * Runs SettingsStorePath, LoadSettings and SaveSettings against real files in a scratch folder.
 * The path comes from the environment on each call, so overriding XDG_CONFIG_HOME is enough to
 * redirect all three. Loading has no error result: a missing, unreadable or wrongly sized store
 * gives the defaults, and unoffered values in a good one are settled. Saving reports failure, and
 * must then leave the earlier store as it was.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "settings_test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::WriteBytes;

// Copies the record into a vector so it can be compared with ReadBytes and written by Store.
std::vector<std::uint8_t> Packed(const Settings& s) {
  const PackedSettings p = PackSettings(s);
  return {p.begin(), p.end()};
}

// Every test gets its own configuration folder through XDG_CONFIG_HOME.
class SettingsStore : public ::testing::Test {
 protected:
  // Declared first because the two members below use its path while they are built. On teardown
  // the variable is restored before the folder object goes.
  test::TempDir dir_;
  test::ScopedEnv xdg_{"XDG_CONFIG_HOME", (dir_.path() / "config").string()};
  // Spelled out rather than taken from SettingsStorePath, so a change of location fails the tests.
  fs::path store_ = dir_.path() / "config" / "Talvik" / "Korvane" / "CFGDATA";

  // Plants raw bytes without going through SaveSettings, which lets a test store records of any
  // size or content.
  void Store(const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(store_.parent_path());
    WriteBytes(store_, bytes);
  }
};

TEST_F(SettingsStore, PathFollowsXdgConfigHomeAndFallsBackToHome) {
  EXPECT_EQ(SettingsStorePath(), store_);

  const test::ScopedEnv home("HOME", "/home/operator");
  struct Row {
    std::optional<std::string> xdg;
    fs::path want;
  };
  // An empty variable counts as unset, and both fall back to .config under HOME.
  const std::vector<Row> rows = {
      {std::nullopt, "/home/operator/.config/Talvik/Korvane/CFGDATA"},
      {"", "/home/operator/.config/Talvik/Korvane/CFGDATA"},
      // A relative folder would scatter the presets over the working folders.
      {"relative/cfg", "/home/operator/.config/Talvik/Korvane/CFGDATA"},
      {"/etc/xdg-user", "/etc/xdg-user/Talvik/Korvane/CFGDATA"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.xdg.value_or("(unset)"));
    // Lives for one row; its destructor puts the fixture's value back before the next row.
    const test::ScopedEnv xdg("XDG_CONFIG_HOME", row.xdg);
    EXPECT_EQ(SettingsStorePath(), row.want);
  }

  const test::ScopedEnv noXdg("XDG_CONFIG_HOME", std::nullopt);
  const test::ScopedEnv noHome("HOME", std::nullopt);
  // With neither variable there is nowhere to store, which shows as an empty path: loading still
  // works and saving is refused.
  EXPECT_TRUE(SettingsStorePath().empty());
  EXPECT_EQ(LoadSettings(), DefaultSettings());
  EXPECT_FALSE(SaveSettings(DefaultSettings()));
}

TEST_F(SettingsStore, FirstRunGivesTheDefaults) {
  const Settings s = LoadSettings();
  EXPECT_EQ(s, DefaultSettings());
  EXPECT_EQ(s.chipMode, 1);
  EXPECT_EQ(s.signScan, 0x1F);
  EXPECT_EQ(s.fileName, u"unnamed.hex");
  // Loading must not create the store as a side effect.
  EXPECT_FALSE(fs::exists(store_));
}

// Kept across restarts: the folders are made on the first save and the next
// start reads back what the last exit wrote.
TEST_F(SettingsStore, SaveCreatesTheFoldersAndLoadReadsItBack) {
  Settings s;
  // Loading settles values the lists do not offer, so the sizes must suit the chip mode for the
  // comparison after the load to hold.
  s.chipMode = 5;
  s.codeSize = 0x20000;
  s.charSize = 0x4000;
  s.teletext = 0;
  s.signScan = 0x84;
  s.masterRate = 15;
  s.loginRepeats = 12;
  s.loginDelay = 40;
  s.fileName = u"/tmp/tv.bin";
  s.binFormat = 1;
  ASSERT_TRUE(SaveSettings(s));
  // The file is the bare record, with no header or trailer.
  EXPECT_EQ(ReadBytes(store_), Packed(s));
  EXPECT_EQ(LoadSettings(), s);
  // Nothing but the record is left in its folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(store_.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(SettingsStore, StoreOfAnyOtherSizeGivesTheDefaults) {
  Settings changed;
  // Differs from the default mode 1, so a store that was partly accepted would show.
  changed.chipMode = 3;
  const std::vector<std::uint8_t> good = Packed(changed);
  for (std::size_t size : {std::size_t{0}, std::size_t{537}, std::size_t{539}, std::size_t{4096}}) {
    SCOPED_TRACE(size);
    std::vector<std::uint8_t> bytes(size, 0);
    std::copy_n(good.begin(), std::min(size, good.size()), bytes.begin());
    Store(bytes);
    EXPECT_EQ(LoadSettings(), DefaultSettings());
  }
}

TEST_F(SettingsStore, AFolderInPlaceOfTheStoreGivesTheDefaultsAndRefusesTheSave) {
  // Creates a folder named CFGDATA itself, so the path exists but cannot be read or written as a
  // file.
  fs::create_directories(store_);
  EXPECT_EQ(LoadSettings(), DefaultSettings());
  EXPECT_FALSE(SaveSettings(DefaultSettings()));
  EXPECT_TRUE(fs::is_directory(store_));
}

// Values no list offers are settled on load as the main window's rebuild
// settles them; the login count is left for the SPM dialog.
TEST_F(SettingsStore, LoadSettlesWhatTheListsDoNotOffer) {
  // The stored function edits a default record before it is written; check looks at what loading
  // made of it.
  struct Row {
    const char* what;
    std::function<void(Settings&)> stored;
    std::function<void(const Settings&)> check;
  };
  const std::vector<Row> rows = {
      {"chip mode 9 is UOC / UOC+", [](Settings& s) { s.chipMode = 9; },
       [](const Settings& s) { EXPECT_EQ(s.chipMode, 1); }},
      {"80K on UOC / UOC+ is 32K",
       [](Settings& s) {
         // 0x14000 is a genuine size for another chip, but this mode's list starts at 32K, and
         // 0x8000 is what loading falls back to.
         s.chipMode = 1;
         s.codeSize = 0x14000;
       },
       [](const Settings& s) { EXPECT_EQ(s.codeSize, 0x8000U); }},
      {"a char size on UOC-Leader is SPLIT",
       [](Settings& s) {
         s.chipMode = 4;
         // 64K is the one code size this chip offers, so the char size is the only value left to
         // settle. Zero stands for SPLIT.
         s.codeSize = 0x10000;
         s.charSize = 0x2400;
       },
       [](const Settings& s) { EXPECT_EQ(s.charSize, 0U); }},
      {"150 login repeats are kept", [](Settings& s) { s.loginRepeats = 150; },
       [](const Settings& s) { EXPECT_EQ(s.loginRepeats, 150); }},
      {"master rate 4 is kept", [](Settings& s) { s.masterRate = 4; },
       [](const Settings& s) { EXPECT_EQ(s.masterRate, 4); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Settings s;
    row.stored(s);
    // Packed keeps unoffered values as they are, so they do reach the file.
    Store(Packed(s));
    row.check(LoadSettings());
  }
}

// A save that fails part-way leaves the last good record in place and no
// temporary file beside it.
TEST_F(SettingsStore, FailedSaveLeavesTheOldStoreUntouched) {
  Settings old;
  old.chipMode = 2;
  ASSERT_TRUE(SaveSettings(old));
  const std::vector<std::uint8_t> before = ReadBytes(store_);

  Settings next;
  next.chipMode = 6;
  {
    // 100 bytes is less than the 538 of a record, so the write cannot finish. The block ends the
    // cap before the checks that follow.
    const test::FileSizeLimit limit(100);
    EXPECT_FALSE(SaveSettings(next));
  }
  EXPECT_EQ(ReadBytes(store_), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(store_.parent_path()), fs::directory_iterator()), 1);
  EXPECT_EQ(LoadSettings(), old);
}

TEST_F(SettingsStore, ReadOnlyFolderRefusesTheSaveAndKeepsTheStore) {
  // A privileged user such as root can write regardless of the mode bits, so the refusal could not
  // be observed.
  if (!test::PermissionBitsEnforced()) GTEST_SKIP() << "permission bits do not bind this user";
  Settings old;
  old.chipMode = 2;
  ASSERT_TRUE(SaveSettings(old));
  const std::vector<std::uint8_t> before = ReadBytes(store_);
  // Takes write permission from the folder, not from the file. No new file can be made beside the
  // store, and the save must not fall back to overwriting the old record in place.
  ASSERT_EQ(::chmod(store_.parent_path().c_str(), 0555), 0);
  Settings next;
  next.chipMode = 6;
  EXPECT_FALSE(SaveSettings(next));
  EXPECT_EQ(ReadBytes(store_), before);
}

}  // namespace
}  // namespace korvane
