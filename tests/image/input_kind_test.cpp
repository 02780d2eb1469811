// What stands at an input's name, told without opening it: a FIFO with no
// writer must be named as one at once, never waited on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "image/image.h"
#include "test_support.h"

namespace korvane {
namespace {

TEST(InputKind, TellsEachKindWithoutOpeningIt) {
  test::TempDir dir;
  test::WriteFile(dir / "image.bin", "\xFF");
  std::filesystem::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir / "fifo", dir / "link-to-fifo");
  std::filesystem::create_symlink(dir / "image.bin", dir / "link-to-file");

  const struct {
    std::filesystem::path file;
    InputKind kind;
  } cases[] = {
      {dir / "image.bin", InputKind::kRegular},  {dir / "link-to-file", InputKind::kRegular},
      {dir / "absent.bin", InputKind::kMissing}, {dir / "folder", InputKind::kFolder},
      {dir / "fifo", InputKind::kFifo},          {dir / "link-to-fifo", InputKind::kFifo},
      {"/dev/null", InputKind::kDevice},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KindOfInput(c.file), c.kind) << c.file;
  }
}

}  // namespace
}  // namespace korvane
