// Loading the table: the one compiled in, and files an operator points to.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "chipdb_test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps each CR LF as it is on disk. A file that cannot be opened yields an empty
// string, so callers that need the content must check for that.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(EmbeddedTable, IsTheSourceFileByteForByte) {
  ChipDatabase db;
  ASSERT_EQ(LoadChipDatabase(db), ChipDbStatus::kOk);
  const std::string source = Slurp(fs::path(KORVANE_SOURCE_DIR) / "src/chipdb/chips.txt");
  // Without this stop an unreadable source would leave the line-end loop below with nothing to
  // check.
  ASSERT_FALSE(source.empty());
  EXPECT_EQ(std::string(db.Bytes().begin(), db.Bytes().end()), source);
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source[i] == '\n') {
      // The test on i comes first, so a line feed at byte 0 fails the assertion without reading
      // before the string.
      ASSERT_TRUE(i > 0 && source[i - 1] == '\r') << "bare LF at byte " << i;
    }
  }
  EXPECT_EQ(test::ParsedNames(db).size(), 7u);
}

// Gives each test a directory of its own. The process id and the test name in the path keep test
// runs going on at the same time apart.
class TableFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("korvane_chipdb_" + std::to_string(::getpid()) + "_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what a run with the same process id may have left behind if it ended before TearDown.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    // The stream is a temporary, closed at the end of this statement, so the bytes are written out
    // before the path is returned.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

  fs::path dir_;
};

const std::string kRecord = "\"FILE-CHIP\";\"UOC\";3;65536;65536;9216;0;0;291;1110;273;0;3\r\n";

TEST_F(TableFile, LoadsARecordFileAndOwnsItsBytes) {
  ChipDatabase db;
  {
    const fs::path p = Write("table.txt", kRecord);
    ASSERT_EQ(LoadChipDatabaseFile(p, db), ChipDbStatus::kOk);
    // With the file gone, the names parsed below can only come from bytes the database holds
    // itself.
    fs::remove(p);
  }
  EXPECT_EQ(db.Size(), kRecord.size());
  EXPECT_EQ(test::ParsedNames(db), std::vector<std::string>{"FILE-CHIP"});
}

TEST_F(TableFile, RefusesWhatIsNoTableAndKeepsThePreviousOne) {
  ASSERT_TRUE(fs::create_directory(dir_ / "folder"));
  std::string garbage(4096, '\0');
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 37 + 11);
  const struct {
    fs::path path;
    ChipDbStatus status;
  } cases[] = {
      {dir_ / "missing.txt", ChipDbStatus::kCannotOpen},
      {dir_ / "folder", ChipDbStatus::kNotAFile},
      {"/dev/zero", ChipDbStatus::kNotAFile},
      {Write("empty.txt", ""), ChipDbStatus::kEmpty},
      {Write("garbage.bin", garbage), ChipDbStatus::kNoRecords},
      {Write("blank.txt", "\r\n\r\n   \r\n"), ChipDbStatus::kNoRecords},
  };
  for (const auto& c : cases) {
    ChipDatabase db = ChipDatabase::Copy(kRecord);
    EXPECT_EQ(LoadChipDatabaseFile(c.path, db), c.status) << c.path;
    EXPECT_EQ(test::ParsedNames(db), std::vector<std::string>{"FILE-CHIP"}) << c.path;
    EXPECT_FALSE(ChipDbStatusText(c.status).empty());
  }
  EXPECT_TRUE(ChipDbStatusText(ChipDbStatus::kOk).empty());
}

TEST_F(TableFile, SizeLimitIsSixteenMebibytes) {
  const fs::path atLimit = Write("at_limit.txt", kRecord);
  fs::resize_file(atLimit, kMaxChipTableBytes);  // zero bytes after the record end lines
  ChipDatabase db;
  ASSERT_EQ(LoadChipDatabaseFile(atLimit, db), ChipDbStatus::kOk);
  EXPECT_EQ(db.Size(), kMaxChipTableBytes);
  EXPECT_EQ(test::ParsedNames(db), std::vector<std::string>{"FILE-CHIP"});

  // One byte over the limit is refused before anything is kept: the database stays at size 0.
  fs::resize_file(atLimit, kMaxChipTableBytes + 1);
  ChipDatabase refused;
  EXPECT_EQ(LoadChipDatabaseFile(atLimit, refused), ChipDbStatus::kTooLarge);
  EXPECT_EQ(refused.Size(), 0u);
}

TEST(ChipDatabaseBytes, CopyOutlivesItsSourceAndViewDoesNotCopy) {
  ChipDatabase copied;
  {
    std::string source = kRecord;
    copied = ChipDatabase::Copy(source);
    // Overwrites the source text, so a database that merely pointed at it would no longer find the
    // record.
    source.assign(source.size(), 'x');
  }
  EXPECT_EQ(test::ParsedNames(copied), std::vector<std::string>{"FILE-CHIP"});

  // Static, because a view needs its bytes to outlive it.
  static const unsigned char kBytes[] = {'a', 'b', 'c'};
  const ChipDatabase viewed = ChipDatabase::View(kBytes);
  EXPECT_EQ(viewed.Bytes().data(), kBytes);
  // Copying a viewing database copies the view, so both point at the same array.
  const ChipDatabase again = viewed;
  EXPECT_EQ(again.Bytes().data(), kBytes);
  // Moving an owning database must carry its bytes along, which the parse below shows.
  ChipDatabase moved = std::move(copied);
  EXPECT_EQ(test::ParsedNames(moved), std::vector<std::string>{"FILE-CHIP"});
}

}  // namespace
}  // namespace korvane
