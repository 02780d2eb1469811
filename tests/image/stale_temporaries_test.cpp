// A save removes the temporary files a killed save of the same target left,
// and nothing else beside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "image/atomic_file.h"
#include "image/image.h"
#include "image/stale_temporaries.h"
#include "test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

enum class Kind { kFile, kSymlink, kFolder };

// One entry placed beside the target before the save. The rows that must survive mostly differ
// from a removable one in a single respect, such as age, kind, owner or one detail of the name, so
// a failure points at the rule that broke.
struct Leftover {
  const char* name;
  Kind kind;
  std::chrono::minutes age;
  bool otherOwner;
  bool removed;
};

// dump.bin is the target; its temporary names are dump.bin.XXXXXXXX.tmp.
constexpr Leftover kLeftovers[] = {
    {"dump.bin.a1b2c3d4.tmp", Kind::kFile, std::chrono::minutes(11), false, true},
    {"dump.bin.zz00zz00.tmp", Kind::kFile, std::chrono::minutes(60 * 24), false, true},
    {"dump.bin.e5f6g7h8.tmp", Kind::kFile, std::chrono::minutes(1), false, false},  // a save still running
    {"dump.bin.i9j0k1l2.tmp", Kind::kSymlink, std::chrono::minutes(60), false, false},
    {"dump.bin.m3n4o5p6.tmp", Kind::kFolder, std::chrono::minutes(60), false, false},
    {"dump.bin.q7r8s9t0.tmp", Kind::kFile, std::chrono::minutes(60), true, false},
    {"other.bin.a1b2c3d4.tmp", Kind::kFile, std::chrono::minutes(60), false, false},
    {"xdump.bin.a1b2c3d4.tmp", Kind::kFile, std::chrono::minutes(60), false, false},
    {"dump.bin.a1b2c3d.tmp", Kind::kFile, std::chrono::minutes(60), false, false},
    {"dump.bin.a1b2c3d4e.tmp", Kind::kFile, std::chrono::minutes(60), false, false},
    {"dump.bin.A1B2C3D4.tmp", Kind::kFile, std::chrono::minutes(60), false, false},
    {"dump.bin.a1b2c3d4.tmp.bak", Kind::kFile, std::chrono::minutes(60), false, false},
    {"dump.bin.a1b2c3d4.TMP", Kind::kFile, std::chrono::minutes(60), false, false},
    {"dump.bin.tmp", Kind::kFile, std::chrono::minutes(60), false, false},
};

// Moves the modification time back and leaves the access time alone: an age of 11 minutes means
// now minus 660 seconds. Without the no-follow flag, ageing a symlink would change the file it
// points to and the link would still look new.
void SetAge(const fs::path& entry, std::chrono::minutes age) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - age.count() * 60, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, entry.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << entry;
}

TEST(StaleTemporaries, SaveRemovesOnlyOldRegularTemporariesOfItsTarget) {
  test::TempDir dir;
  const fs::path linked = dir / "linked.txt";
  test::WriteFile(linked, "the link's own file\n");
  const bool root = ::geteuid() == 0;
  std::vector<const Leftover*> checked;
  for (const Leftover& leftover : kLeftovers) {
    if (leftover.otherOwner && !root) continue;  // only root can give a file away
    const fs::path entry = dir / leftover.name;
    switch (leftover.kind) {
      case Kind::kFile:
        test::WriteFile(entry, leftover.name);
        break;
      case Kind::kSymlink:
        fs::create_symlink(linked, entry);
        break;
      case Kind::kFolder:
        fs::create_directory(entry);
        break;
    }
    if (leftover.otherOwner) {
      ASSERT_EQ(::lchown(entry.c_str(), 65534, 65534), 0);
    }
    // The age goes on last, because creating or writing the entry sets its time to now.
    SetAge(entry, leftover.age);
    checked.push_back(&leftover);
  }
  // Made old too, so that being recent is not what spares the file behind the link.
  SetAge(linked, std::chrono::minutes(60));

  const std::vector<std::uint8_t> data = test::RandomBytes(100, 7);
  ASSERT_EQ(WriteBinFile(dir / "dump.bin", data.data(), data.size()), FileError::kOk);

  for (const Leftover* leftover : checked) {
    // The status is taken of the entry itself and not of what a link points to, so a symlink
    // counts as present for as long as the link is there.
    EXPECT_EQ(!fs::exists(fs::symlink_status(dir / leftover->name)), leftover->removed) << leftover->name;
  }
  EXPECT_EQ(test::ReadFile(linked), "the link's own file\n");
  EXPECT_EQ(test::ReadFile(dir / "dump.bin"), std::string(data.begin(), data.end()));
}

// The cleanup knows a save's temporary name only by its pattern: the names a
// save really makes must match it, or nothing would ever be tidied.
TEST(StaleTemporaries, TheNamesASaveMakesMatchThePattern) {
  test::TempDir dir;
  // Every round drops its file without finishing the save, and the folder must be empty at the
  // end, so an abandoned save has to take its temporary along.
  for (int i = 0; i < 20; ++i) {
    AtomicFile file;
    ASSERT_EQ(file.Create(dir / "dump.bin"), FileError::kOk);
    EXPECT_TRUE(IsTemporaryNameOf(file.temporary().filename().string(), "dump.bin")) << file.temporary();
  }
  EXPECT_TRUE(dir.Names().empty());
}

// A bare file name has no folder part, so the search for leftovers has to fall back to the current
// folder.
TEST(StaleTemporaries, SaveThroughRelativeNameTidiesTheCurrentFolder) {
  test::TempDir dir;
  const fs::path leftover = dir / "dump.bin.a1b2c3d4.tmp";
  test::WriteFile(leftover, "left by a killed save");
  SetAge(leftover, std::chrono::minutes(30));
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  const std::vector<std::uint8_t> data = test::RandomBytes(10, 1);
  const FileError saved = WriteBinFile("dump.bin", data.data(), data.size());
  // The current folder belongs to the whole process. It is put back before the assertion, since a
  // failed ASSERT returns at once and would leave later tests in a folder that is being removed.
  fs::current_path(previous);
  ASSERT_EQ(saved, FileError::kOk);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"dump.bin"});
}

}  // namespace
}  // namespace korvane
