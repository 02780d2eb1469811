/*
 * Checks how udev rule files are found, written and explained to the user, with rules for two USB
 * ids that share a vendor. The search tests build a small tree of rule folders on disk, run
 * FindUdevRule or MissingUdevRuleAdvice over it and compare the outcome. The remaining tests need
 * no such tree: they check the text from UdevRuleLine, the install file and command derived from
 * it, and the advice for hand-made UdevRuleState values. UdevRuleLine ties the groups together,
 * since it supplies rule text for the search cases and is itself compared with the packaged rule
 * file.
 */
#include "usb/udev_rules.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace korvane {
namespace {

// The two ids differ only in the last product digit, so a search that compared just the vendor
// would fail the cases for kOtherId.
constexpr UsbId kDefaultId{0x10C4, 0xEA61};
constexpr UsbId kOtherId{0x10C4, 0xEA60};

// Two rule folders, an /etc and a /usr/lib, in a fresh temporary folder.
class UdevRules : public ::testing::Test {
 protected:
  void SetUp() override {
    // The running test's name is part of the path, so tests of this fixture do not share a folder
    // even when run in parallel.
    root_ = std::filesystem::path(::testing::TempDir()) /
            ("udev-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an aborted run may have left behind; a stale rule file would change what the
    // search finds.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(Etc());
    std::filesystem::create_directories(Lib());
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::filesystem::path Etc() const { return root_ / "etc"; }
  std::filesystem::path Lib() const { return root_ / "lib"; }
  std::vector<std::filesystem::path> Folders() const { return {Etc(), Lib()}; }
  static void Write(const std::filesystem::path& file, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // search reads it. The parent folder must already exist, because ofstream does not create it.
    std::ofstream(file) << text;
  }

  std::filesystem::path root_;
};

TEST_F(UdevRules, FindsTheRuleThatNamesTheIdWhereUdevReadsIt) {
  // Tags the device for the seat but sets no GROUP or MODE, so the search must report the file
  // with plugdev false.
  const std::string seatOnly =
      R"(SUBSYSTEM=="usb", ATTR{idVendor}=="10c4", ATTR{idProduct}=="ea61", TAG+="uaccess")"
      "\n";
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // path under the root, text
    UsbId id;
    // Separate from found: a rule can name the id, and so be found, without giving plugdev access.
    bool plugdev;
    std::string found;  // under the root; empty: none
  } cases[] = {
      {"none installed", {}, kDefaultId, false, ""},
      {"the package's",
       {{"lib/70-korvane.rules", UdevRuleLine(kDefaultId) + "\n"}},
       kDefaultId,
       true,
       "lib/70-korvane.rules"},
      {"copied to /etc",
       {{"etc/70-korvane.rules", UdevRuleLine(kDefaultId) + "\n"}},
       kDefaultId,
       true,
       "etc/70-korvane.rules"},
      {"a seat-only rule of an earlier version",
       {{"etc/70-korvane.rules", seatOnly}},
       kDefaultId,
       false,
       "etc/70-korvane.rules"},
      {"the rule names another id",
       {{"lib/70-korvane.rules", UdevRuleLine(kDefaultId) + "\n"}},
       kOtherId,
       false,
       ""},
      {"another id in a file of its own",
       {{"lib/70-korvane.rules", UdevRuleLine(kDefaultId) + "\n"},
        {"etc/70-korvane-10c4-ea60.rules", UdevRuleLine(kOtherId) + "\n"}},
       kOtherId,
       true,
       "etc/70-korvane-10c4-ea60.rules"},
      // udev reads /etc's file in place of the packaged one of the same name.
      {"hidden by a file of the same name in /etc",
       {{"lib/70-korvane.rules", UdevRuleLine(kDefaultId) + "\n"},
        {"etc/70-korvane.rules", "# nothing here\n"}},
       kDefaultId,
       false,
       ""},
      {"a commented-out line",
       {{"etc/70-korvane.rules", "# " + UdevRuleLine(kDefaultId) + "\n"}},
       kDefaultId,
       false,
       ""},
      // sysfs spells the id in lower case, and udev compares it as a string.
      {"upper-case id never matches",
       {{"etc/70-korvane.rules", R"(ATTR{idVendor}=="10C4", ATTR{idProduct}=="EA61", TAG+="uaccess")"}},
       kDefaultId,
       false,
       ""},
      {"plugdev may not write the node",
       {{"etc/70-korvane.rules",
         R"(ATTR{idVendor}=="10c4", ATTR{idProduct}=="ea61", MODE="0600", GROUP="plugdev", TAG+="uaccess")"}},
       kDefaultId,
       false,
       "etc/70-korvane.rules"},
      {"a file of another program is not ours",
       {{"etc/60-other.rules", UdevRuleLine(kDefaultId) + "\n"}},
       kDefaultId,
       false,
       ""},
      {"of two, the one that gives plugdev",
       {{"etc/70-korvane.rules", seatOnly}, {"lib/70-korvane-extra.rules", UdevRuleLine(kDefaultId) + "\n"}},
       kDefaultId,
       true,
       "lib/70-korvane-extra.rules"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // GoogleTest calls SetUp once per test, not once per table row, so the folders are emptied by
    // hand. Otherwise the packaged rule written for the second row would still be there for later
    // rows that expect nothing.
    TearDown();
    SetUp();
    for (const auto& [path, text] : c.files) Write(root_ / path, text);
    const UdevRuleState state = FindUdevRule(c.id, Folders());
    // An empty name needs its own branch: root_ / "" yields the root with a trailing separator,
    // which is not equal to an empty path.
    EXPECT_EQ(state.file, c.found.empty() ? std::filesystem::path() : root_ / c.found);
    EXPECT_EQ(state.plugdev, c.plugdev);
  }
}

TEST_F(UdevRules, AMissingFolderIsNoRule) {
  // The second folder exists but is empty, so neither a missing folder nor an empty one may count
  // as a rule or raise an error.
  EXPECT_FALSE(FindUdevRule(kDefaultId, {root_ / "nowhere", Lib()}).Installed());
}

TEST(UdevRuleLine, IsThePackagedRuleForTheDefaultId) {
  std::ifstream in(std::filesystem::path(KORVANE_SOURCE_DIR) / "packaging/udev/70-korvane.rules");
  // Stops here if the file cannot be opened, so a wrong source path is not reported as an empty
  // list of rules.
  ASSERT_TRUE(in) << "packaging/udev/70-korvane.rules";
  std::vector<std::string> rules;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') rules.push_back(line);
  }
  // Comparing the whole list means an additional rule in the packaged file fails the test as well
  // as a changed one.
  EXPECT_EQ(rules, std::vector<std::string>{UdevRuleLine(kDefaultId)});
}

TEST(UdevRuleLine, NamesTheIdAndGivesTheDeviceToTheSeatAndToPlugdev) {
  // This id exercises both formatting rules: 0xABCD must come out in lower case as abcd, and
  // 0x00EF must keep its leading zeros as 00ef.
  const std::string line = UdevRuleLine({0xABCD, 0x00EF});
  EXPECT_NE(line.find(R"(ATTR{idVendor}=="abcd", ATTR{idProduct}=="00ef")"), std::string::npos) << line;
  EXPECT_NE(line.find(R"(MODE="0660", GROUP="plugdev", TAG+="uaccess")"), std::string::npos) << line;
  EXPECT_EQ(UdevRuleInstallFile(kDefaultId), "/etc/udev/rules.d/70-korvane.rules");
  // Never a file that would hide the packaged rule for the default id.
  EXPECT_EQ(UdevRuleInstallFile({0xABCD, 0x00EF}), "/etc/udev/rules.d/70-korvane-abcd-00ef.rules");
  // The rule contains double quotes, so the shell command wraps it in single quotes. Reload comes
  // before trigger, so that the replayed device events meet the new rule.
  EXPECT_EQ(
      UdevRuleInstallCommand({0xABCD, 0x00EF}),
      "echo '" + line +
          "' | sudo tee /etc/udev/rules.d/70-korvane-abcd-00ef.rules >/dev/null && sudo udevadm control "
          "--reload && sudo udevadm trigger");
}

TEST(UsbAccessAdvice, FitsWhatIsInstalledAndWhoTheUserIs) {
  const std::string lib = "/usr/lib/udev/rules.d/70-korvane.rules";
  const struct {
    const char* name;
    UdevRuleState rule;
    bool inPlugdev;
    // Fragments that must appear in the advice; those in never must be absent, so a user is not
    // told to repeat a step already done.
    std::vector<std::string> says;
    std::vector<std::string> never;
  } cases[] = {
      {"no rule: the line for the device seen and how to install it",
       {},
       false,
       {"(10C4:EA60) is not installed", UdevRuleInstallCommand(kOtherId), "usermod -aG plugdev"},
       {lib}},
      {"installed: the two fixes",
       {lib, true},
       false,
       {lib + " is installed", "Log in at the seat", "usermod -aG plugdev", "log in again"},
       {"sudo tee"}},
      {"installed and in plugdev: the device predates the rule",
       {lib, true},
       true,
       {lib + " is installed", "Plug it in again", "udevadm trigger"},
       {"usermod", "sudo tee"}},
      {"a seat-only rule: the new line",
       {lib, false},
       false,
       {lib + " gives the programmer only", UdevRuleInstallCommand(kOtherId), "usermod -aG plugdev"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string advice = UsbAccessAdvice(kOtherId, c.rule, c.inPlugdev);
    for (const std::string& s : c.says) EXPECT_NE(advice.find(s), std::string::npos) << s << " in " << advice;
    for (const std::string& s : c.never)
      EXPECT_EQ(advice.find(s), std::string::npos) << s << " in " << advice;
  }
}

TEST_F(UdevRules, NothingFoundAdviceNamesTheFirstIdWithoutARule) {
  Write(Lib() / "70-korvane.rules", UdevRuleLine(kDefaultId) + "\n");
  EXPECT_EQ(MissingUdevRuleAdvice({kDefaultId}, Folders()), "");
  // Two of these ids lack a rule, and only the first of them, 10C4:EA60, may be named; the covered
  // default id ahead of it is skipped.
  const std::string advice = MissingUdevRuleAdvice({kDefaultId, kOtherId, {0x1234, 0x5678}}, Folders());
  EXPECT_NE(advice.find("10C4:EA60"), std::string::npos) << advice;
  EXPECT_NE(advice.find(UdevRuleInstallCommand(kOtherId)), std::string::npos) << advice;
  EXPECT_EQ(advice.find("1234"), std::string::npos) << advice;
}

}  // namespace
}  // namespace korvane
