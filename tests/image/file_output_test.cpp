// Saving files: a save replaces its target whole or not at all. The same
// checks run for BIN files and for HEX writers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "image/image.h"
#include "test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

enum class Saver { kBin, kHex };

// GoogleTest finds this through argument-dependent lookup and shows the word in failure messages.
void PrintTo(Saver saver, std::ostream* os) { *os << (saver == Saver::kBin ? "BIN" : "HEX"); }

// Gives both formats one call and one result. In the HEX path a failed open leaves nothing to
// close, while after a successful open the close runs even if the write failed.
FileError Save(Saver saver, const fs::path& file, const std::vector<std::uint8_t>& data) {
  if (saver == Saver::kBin) return WriteBinFile(file, data.data(), data.size());
  HexWriterPtr writer;
  const FileError opened = OpenHexWriter(file, true, writer);
  if (opened != FileError::kOk) return opened;
  const FileError written = WriteHexRecords(*writer, 0, data.data(), data.size());
  const FileError closed = CloseHexWriter(std::move(writer));
  // The write's error wins because it came first; the close's error counts when the records seemed
  // to go out well.
  return written != FileError::kOk ? written : closed;
}

// The HEX text comes from the in-memory functions, with the same extended flag that Save passes. A
// match therefore shows that file and memory agree, not that the record format is right.
std::string Expected(Saver saver, const std::vector<std::uint8_t>& data) {
  if (saver == Saver::kBin) return std::string(data.begin(), data.end());
  std::string text;
  AppendHexRecords(text, true, 0, data.data(), data.size());
  AppendHexEndRecord(text);
  return text;
}

unsigned ModeOf(const fs::path& file) {
  struct stat info {};
  // The mask 07777 drops the file type bits. A failed stat gives 0xFFFF, which has bits outside
  // that mask and so cannot equal an expected mode.
  return ::stat(file.c_str(), &info) == 0 ? static_cast<unsigned>(info.st_mode & 07777) : 0xFFFFU;
}

// umask hands back the previous mask, and the destructor restores it even when a failed ASSERT
// leaves the test early. The mask belongs to the whole process, so a leak would change later
// tests.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

class SaveTest : public ::testing::TestWithParam<Saver> {
 protected:
  const std::string old_ = "the old content\n";
  const std::vector<std::uint8_t> data_ = test::RandomBytes(3000, 3);
  test::TempDir dir_;
  // Must stay below dir_: members are initialised in order of declaration, and this path is built
  // from the folder.
  fs::path target_ = dir_ / "dump.out";
};

TEST_P(SaveTest, NewFileGetsUmaskMode) {
  for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    // Without this the second round would find the first round's file and keep its mode instead of
    // using the new mask.
    fs::remove(target_);
    ScopedUmask umask(mask);
    ASSERT_EQ(Save(GetParam(), target_, data_), FileError::kOk);
    EXPECT_EQ(test::ReadFile(target_), Expected(GetParam(), data_));
    // Mask 022 gives 0644 and mask 077 gives 0600.
    EXPECT_EQ(ModeOf(target_), 0666U & ~static_cast<unsigned>(mask));
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"dump.out"});
  }
}

TEST_P(SaveTest, ReplacesExistingFileAndKeepsItsMode) {
  test::WriteFile(target_, old_);
  // A new file under mask 022 would get 0644, so finding 0604 afterwards shows that the old file's
  // mode was carried over.
  ASSERT_EQ(::chmod(target_.c_str(), 0604), 0);
  ASSERT_EQ(Save(GetParam(), target_, data_), FileError::kOk);
  EXPECT_EQ(test::ReadFile(target_), Expected(GetParam(), data_));
  EXPECT_EQ(ModeOf(target_), 0604U);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"dump.out"});
}

TEST_P(SaveTest, WritesThroughSymbolicLink) {
  const fs::path real = dir_ / "real.out";
  test::WriteFile(real, old_);
  // The relative link text is resolved from the link's own folder, so it leads to real. Renaming a
  // new file over target_ itself would replace the link, which the is_symlink check would catch.
  fs::create_symlink("real.out", target_);
  ASSERT_EQ(Save(GetParam(), target_, data_), FileError::kOk);
  EXPECT_TRUE(fs::is_symlink(target_));
  EXPECT_EQ(test::ReadFile(real), Expected(GetParam(), data_));
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"dump.out", "real.out"}));
}

TEST_P(SaveTest, TargetsThatCannotBeReplacedAreRefusedWithCode3) {
  // A folder in the target's place and a missing folder stop root as well.
  fs::create_directory(target_);
  EXPECT_EQ(Save(GetParam(), target_, data_), FileError::kCannotCreate);
  EXPECT_TRUE(fs::is_directory(target_));
  EXPECT_FALSE(FileExists(target_));
  EXPECT_EQ(Save(GetParam(), dir_ / "no such folder" / "dump.out", data_), FileError::kCannotCreate);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"dump.out"});
}

TEST_P(SaveTest, ReadOnlyTargetIsRefusedWithCode3AndKept) {
  if (!test::PermissionBitsEnforced()) GTEST_SKIP() << "running as root: permission bits do not stop writes";
  test::WriteFile(target_, old_);
  ASSERT_EQ(::chmod(target_.c_str(), 0444), 0);
  EXPECT_FALSE(FileExists(target_));
  // POSIX lets a rename replace a read-only file when its folder is writable, so the refusal has
  // to come from the file's own permission bits.
  EXPECT_EQ(Save(GetParam(), target_, data_), FileError::kCannotCreate);
  EXPECT_EQ(test::ReadFile(target_), old_);
  EXPECT_EQ(ModeOf(target_), 0444U);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"dump.out"});
}

TEST_P(SaveTest, FailedWriteKeepsOldFileAndLeavesNoTemporary) {
  test::WriteFile(target_, old_);
  const std::vector<std::uint8_t> big = test::RandomBytes(kImageCapacity, 8);
  {
    // 64 KiB is far below the size of big, so both formats run into the limit during the save.
    test::FileSizeLimit limit(64 * 1024);
    EXPECT_EQ(Save(GetParam(), target_, big), FileError::kCannotWrite);
  }
  EXPECT_EQ(test::ReadFile(target_), old_);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"dump.out"});
}

INSTANTIATE_TEST_SUITE_P(BinAndHex, SaveTest, ::testing::Values(Saver::kBin, Saver::kHex),
                         [](const ::testing::TestParamInfo<Saver>& info) {
                           return std::string(info.param == Saver::kBin ? "Bin" : "Hex");
                         });

class HexWriterFileTest : public ::testing::Test {
 protected:
  const std::string old_ = "the old content\n";
  const std::vector<std::uint8_t> data_ = test::RandomBytes(kImageCapacity, 4);
  test::TempDir dir_;
  fs::path target_ = dir_ / "dump.hex";
};

TEST_F(HexWriterFileTest, FailureFoundOnlyAtCloseIsCode5) {
  test::WriteFile(target_, old_);
  HexWriterPtr writer;
  ASSERT_EQ(OpenHexWriter(target_, true, writer), FileError::kOk);
  {
    // The 64 bytes become an address record of 16 characters and two data records of 76, 168 in
    // total, so flushing them must exceed the 100 bytes.
    test::FileSizeLimit limit(100);
    // Small enough to stay in the writer's buffer until the close.
    EXPECT_EQ(WriteHexRecords(*writer, 0, data_.data(), 64), FileError::kOk);
    EXPECT_EQ(CloseHexWriter(std::move(writer)), FileError::kCannotWrite);
  }
  EXPECT_EQ(test::ReadFile(target_), old_);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"dump.hex"});
}

TEST_F(HexWriterFileTest, WriterStaysFailedAfterAFailedWrite) {
  HexWriterPtr writer;
  ASSERT_EQ(OpenHexWriter(target_, true, writer), FileError::kOk);
  test::FileSizeLimit limit(100);
  EXPECT_EQ(WriteHexRecords(*writer, 0, data_.data(), data_.size()), FileError::kCannotWrite);
  // Records are missing from the file now; no later success may hide that.
  EXPECT_EQ(WriteHexRecords(*writer, 0, data_.data(), 1), FileError::kCannotWrite);
  EXPECT_EQ(CloseHexWriter(std::move(writer)), FileError::kCannotWrite);
  // No target existed beforehand, so an empty folder rules out both a partial file and a
  // temporary.
  EXPECT_TRUE(dir_.Names().empty());
}

TEST_F(HexWriterFileTest, AbandonedWriterLeavesTargetUntouched) {
  test::WriteFile(target_, old_);
  {
    // The block ends without a close, so destroying the pointer has to discard the unfinished file
    // rather than put it in the target's place.
    HexWriterPtr writer;
    ASSERT_EQ(OpenHexWriter(target_, true, writer), FileError::kOk);
    ASSERT_EQ(WriteHexRecords(*writer, 0, data_.data(), data_.size()), FileError::kOk);
    // The old file stays readable while the new one is being written.
    EXPECT_EQ(test::ReadFile(target_), old_);
  }
  EXPECT_EQ(test::ReadFile(target_), old_);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"dump.hex"});
}

TEST(FileExists, ExistsAndWritableOnly) {
  test::TempDir dir;
  const fs::path file = dir / "present.bin";
  test::WriteFile(file, "keep");
  const struct stat before = [&] {
    struct stat s {};
    ::stat(file.c_str(), &s);
    return s;
  }();
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(FileExists(dir / "absent.bin"));
  EXPECT_FALSE(FileExists(dir.path()));
  EXPECT_FALSE(FileExists(dir / "absent folder" / "x.bin"));
  // Asking changes nothing: no file appears, none is truncated.
  EXPECT_EQ(test::ReadFile(file), "keep");
  struct stat after {};
  ::stat(file.c_str(), &after);
  EXPECT_EQ(after.st_size, before.st_size);
  // Writing the same four characters again would leave the size unchanged; the time stamp can
  // still give it away.
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"present.bin"});
}

}  // namespace
}  // namespace korvane
