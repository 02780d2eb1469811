// The converters' name rules: derived output names, ldrconv's extension test,
// and the same-file test that guards ldrconv's input.
#include <gtest/gtest.h>

#include <string>

#include "common/name_rules.h"
#include "imgconv/imgconv_names.h"
#include "ldrconv/ldrconv_names.h"
#include "tool_test_support.h"

namespace korvane {
namespace {

using namespace testing_tools;

// One input with the name each converter derives from it: ldrconv puts "_prompt.hex" in place of
// the extension, imgconv ".hex".
struct DerivedNameCase {
  const char* input;
  const char* prompt;  // ldrconv
  const char* hex;     // imgconv
};

// Only the last extension is replaced, so "old.image.dump" keeps "old.image". For an input that
// already ends in ".hex", such as "a.b.hex", the imgconv name equals the input name.
TEST(ConverterNames, DeriveTheOutputNameFromTheLastExtension) {
  const DerivedNameCase cases[] = {
      {"dump.bin", "dump_prompt.hex", "dump.hex"},
      {"dump", "dump_prompt.hex", "dump.hex"},
      {"a.b.hex", "a.b_prompt.hex", "a.b.hex"},
      {"old.image.dump", "old.image_prompt.hex", "old.image.hex"},
      {"c:\\work\\leader.bin", "c:\\work\\leader_prompt.hex", "c:\\work\\leader.hex"},
      {"x.", "x_prompt.hex", "x.hex"},
      // A dot as the first character is no extension.
      {".bin", ".bin_prompt.hex", ".bin.hex"},
      {"dir/.bin", "dir/.bin_prompt.hex", "dir/.bin.hex"},
      // A dot in a folder name must not cut the name back into that folder.
      {"../image", "../image_prompt.hex", "../image.hex"},
      {"v1.2/leader", "v1.2/leader_prompt.hex", "v1.2/leader.hex"},
      {"/tmp/v1.2/leader.bin", "/tmp/v1.2/leader_prompt.hex", "/tmp/v1.2/leader.hex"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DerivePromptName(c.input), c.prompt) << c.input;
    EXPECT_EQ(DeriveHexName(c.input), c.hex) << c.input;
  }
}

// Case is ignored and characters after the third don't count, so "dump.hexdump" is HEX, while
// "dump.he" is too short to match. The last extension decides: "a.hex.txt" is unknown in spite of
// its inner ".hex".
TEST(ConverterNames, LdrconvTakesTheFormatFromTheFirstThreeExtensionCharacters) {
  const struct {
    const char* input;
    LeaderInputFormat want;
  } cases[] = {
      {"dump.hex", LeaderInputFormat::kHex},      {"dump.HEX", LeaderInputFormat::kHex},
      {"dump.hexdump", LeaderInputFormat::kHex},  {"a.bin.Hex", LeaderInputFormat::kHex},
      {"dump.bin", LeaderInputFormat::kBin},      {"dump.BiN", LeaderInputFormat::kBin},
      {"dump.binary", LeaderInputFormat::kBin},   {"dump.txt", LeaderInputFormat::kUnknown},
      {"dump", LeaderInputFormat::kUnknown},      {"dump.he", LeaderInputFormat::kUnknown},
      {"dump.", LeaderInputFormat::kUnknown},     {".hex", LeaderInputFormat::kUnknown},
      {"a.hex.txt", LeaderInputFormat::kUnknown}, {"dir.hex/dump", LeaderInputFormat::kUnknown},
  };
  for (const auto& c : cases) EXPECT_EQ(DetectLeaderInputFormat(c.input), c.want) << c.input;
}

// The limit is inclusive. The command line tests of ldrconv meet the same edge with real paths of
// 259 and 260 characters.
TEST(ConverterNames, NameBufferHoldsAtMost259Characters) {
  EXPECT_TRUE(tools::FitsNameBuffer(std::string(259, 'a')));
  EXPECT_FALSE(tools::FitsNameBuffer(std::string(260, 'a')));
}

TEST(ConverterNames, SameFileByNameOrByLink) {
  const fs::path dir = MakeScratchDir();
  const fs::path file = dir / "leader.bin";
  WriteFile(file, std::string("x"));
  fs::create_symlink(file, dir / "link.bin");
  fs::create_hard_link(file, dir / "hard.bin");
  // The content equals that of leader.bin, so a test that compared bytes instead of file identity
  // would be caught.
  WriteFile(dir / "other.bin", std::string("x"));

  EXPECT_TRUE(tools::IsSameFile(file, file));
  EXPECT_TRUE(tools::IsSameFile(file, dir / "." / "leader.bin"));
  EXPECT_TRUE(tools::IsSameFile(file, dir / "link.bin"));
  EXPECT_TRUE(tools::IsSameFile(file, dir / "hard.bin"));
  EXPECT_FALSE(tools::IsSameFile(file, dir / "other.bin"));
  EXPECT_FALSE(tools::IsSameFile(file, dir / "absent.hex"));
  // Neither file exists, so only the names can be compared, and equal names count as the same
  // file. An existing and an absent file differ.
  EXPECT_TRUE(tools::IsSameFile(dir / "absent.hex", dir / "absent.hex"));
  // This test has no fixture to clean up after it. The checks above are EXPECTs, which go on after
  // a failure, so the folder is still removed.
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korvane
