// BIN reading: the size limits, the untouched length on failure and the
// bytes past the file that keep their old contents.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "image/image.h"
#include "test_support.h"

namespace korvane {
namespace {

TEST(ReadBinImage, SizeLimits) {
  struct Case {
    const char* name;
    std::size_t size;  // of the file; SIZE_MAX for no file
    FileError code;
  };
  const Case cases[] = {
      {"exactly the capacity", kImageCapacity, FileError::kOk},
      {"one byte", 1, FileError::kOk},
      {"one byte more than the capacity", kImageCapacity + 1, FileError::kBufferTooSmall},
      {"empty", 0, FileError::kUnexpectedEnd},
      {"missing", SIZE_MAX, FileError::kCannotOpen},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = dir / "image.bin";
    std::filesystem::remove(file);
    std::vector<std::uint8_t> content;
    if (c.size != SIZE_MAX) {
      content = test::RandomBytes(c.size, static_cast<unsigned>(c.size));
      test::WriteFile(file, std::string(content.begin(), content.end()));
    }
    std::vector<std::uint8_t> dest(kImageCapacity, 0x5A);
    std::uint32_t length = kImageCapacity;
    test::ProgressRecorder progress;
    EXPECT_EQ(ReadBinImage(file, dest.data(), length, &progress), c.code);
    if (c.code == FileError::kOk) {
      EXPECT_EQ(length, c.size);
      EXPECT_TRUE(std::equal(content.begin(), content.end(), dest.begin()));
      // No pre-fill: what the file does not cover keeps its old bytes.
      EXPECT_TRUE(std::all_of(dest.begin() + static_cast<std::ptrdiff_t>(c.size), dest.end(),
                              [](std::uint8_t b) { return b == 0x5A; }));
      const std::vector<std::pair<std::uint32_t, std::uint32_t>> want = {{0, 100}, {100, 100}};
      EXPECT_EQ(progress.calls, want);
    } else {
      EXPECT_EQ(length, kImageCapacity);
      EXPECT_TRUE(progress.calls.empty());
    }
  }
}

TEST(ReadBinImage, UnreadableFileIsReadFailureWithLengthKept) {
  test::TempDir dir;
  std::vector<std::uint8_t> dest(kImageCapacity);
  std::uint32_t length = kImageCapacity;
  // A folder opens for reading on Linux but cannot be read; some file systems
  // give it no size at all.
  struct stat info {};
  ASSERT_EQ(::stat(dir.path().c_str(), &info), 0);
  EXPECT_EQ(ReadBinImage(dir.path(), dest.data(), length),
            info.st_size == 0 ? FileError::kUnexpectedEnd : FileError::kCannotRead);
  EXPECT_EQ(length, kImageCapacity);
}

}  // namespace
}  // namespace korvane
