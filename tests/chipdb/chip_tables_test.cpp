// The built-in table with the system's and the user's after it: what each
// adds, what a bad line or a bad file costs, and where each record came from.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chipdb_test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Gives each test a directory of its own under the system's temporary path. The process id and the
// test name are both part of its name, so tests running at the same time in separate processes do
// not write over one another's tables.
class ChipTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("korvane_tables_" + std::to_string(::getpid()) + "_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A directory left by an earlier run under the same process id would bring old tables in;
    // remove_all accepts a path that is not there.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    // Binary mode keeps CR LF, a lone LF and a NUL byte as given. The stream is a temporary, so it
    // is flushed and closed at the end of this statement, before a loader opens the path.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

  // Name and source of every record, in table order.
  static std::vector<std::pair<std::string, ChipTableSource>> Listed(const ChipTables& tables) {
    std::vector<std::pair<std::string, ChipTableSource>> out;
    ChipRecordReader reader(tables.database);
    ChipRecord r;
    // SourceAt is asked with the offset where a record's line begins, so the offset is taken
    // before Next moves past that line. The step also runs after a line that is no record, which
    // keeps start in step with the reader.
    for (std::size_t start = 0;; start = reader.Offset()) {
      const ChipRecordReader::Line line = reader.Next(r);
      if (line == ChipRecordReader::Line::kEnd) break;
      if (line == ChipRecordReader::Line::kRecord)
        out.emplace_back(std::string(r.name), tables.SourceAt(start));
    }
    return out;
  }

  fs::path dir_;
};

const test::Row kOwnUoc{"MY-UOC", "UOC", 3, 65536, 65536, 9216, 0, 0, 0x123, 0x456, 0x789, 0, 3};
// Named as a built-in record, with words of its own.
const test::Row kSameName{"OM8363H/N3/4", "UOC", 3, 65536, 65536, 9216, 0, 0, 0x321, 0x654, 0x987, 0, 3};

TEST_F(ChipTablesTest, SystemAndUserRecordsFollowTheBuiltInOnesWithTheirSource) {
  const fs::path system = Write("system.txt", test::Line(kOwnUoc) + "\r\n");
  // No line end after the last line, as an editor may leave it.
  const fs::path user = Write("user.txt", test::Line(kSameName));
  ChipTables tables;
  ASSERT_EQ(LoadChipTables({{ChipTableSource::kSystem, system}, {ChipTableSource::kUser, user}}, tables),
            ChipDbStatus::kOk);
  EXPECT_TRUE(tables.notes.empty());
  const auto listed = Listed(tables);
  // Seven built-in records come first, then one from each file in the order of the list given to
  // the loader, which makes indexes 7 and 8.
  ASSERT_EQ(listed.size(), 9u);
  for (std::size_t i = 0; i < 7; ++i)
    EXPECT_EQ(listed[i].second, ChipTableSource::kBuiltIn) << listed[i].first;
  EXPECT_EQ(listed[7], std::make_pair(std::string("MY-UOC"), ChipTableSource::kSystem));
  EXPECT_EQ(listed[8], std::make_pair(std::string("OM8363H/N3/4"), ChipTableSource::kUser));

  // A record under a built-in name is one more record of that name: the
  // built-in one still identifies its chip, and the user's its own.
  test::RecordingConsole console;
  std::vector<std::string> names;
  // Its words are 0x77F, 0x2F6 and 0x222 against 0x321, 0x654 and 0x987 in kSameName, so a
  // signature made from one record fits the other in none of the three.
  const test::Row builtIn{"OM8363H/N3/4", "UOC", 3, 98304, 98304, 9216, 10, 1, 1919, 758, 546, 0, 15};
  IdentifyChip(tables.database, test::RawSignature(builtIn, kFamilyUoc), kFamilyUoc, console, nullptr,
               &names);
  EXPECT_EQ(names, std::vector<std::string>{"OM8363H/N3/4"});
  ScanResult scan;
  IdentifyChip(tables.database, test::RawSignature(kSameName, kFamilyUoc), kFamilyUoc, console, &scan,
               &names);
  EXPECT_EQ(names, std::vector<std::string>{"OM8363H/N3/4"});
  // Both records answer to the same name, so a size has to tell which one matched: the built-in
  // record would give 98304 here.
  EXPECT_EQ(scan.words[1], 65536u) << "the sizes are the user record's";
}

TEST_F(ChipTablesTest, EachBadLineIsToldByItsNumberAndLeftOut) {
  const std::string good = test::Line(kOwnUoc);
  // The bad lines have one fault apiece, with good records before and after them, so reading has
  // to go on past each. The NUL is added as a std::string of length one, since a plain string
  // literal would be cut short there.
  const std::string text = "\r\n" +                                          // 1 blank
                           good + "\r\n" +                                   // 2
                           "\"NO-CLOSE;\"UOC\";3;1;1;1;0;0;1;2;3;0;1\r\n" +  // 3 quote missing
                           "   \t \r\n" +                                    // 4 blank
                           "\"TYPE\";\"UOC\";13;1;1;1;0;0;1;2;3;0;1\n" +     // 5 type out of range, LF alone
                           "short junk\r\n" +                                // 6 too short for a record
                           "\"" + std::string(64, 'N') + "\";\"UOC\";3;1;1;1;0;0;1;2;3;0;1\r\n" +  // 7
                           good.substr(0, 20) + std::string(1, '\0') + good.substr(20) + "\r\n" +  // 8 NUL
                           "\"WORD\";\"UOC\";3;1;1;1;0;0;1;65536;3;0;1\r\n" +  // 9 word too large
                           good + std::string(600, ' ') + "\r\n" +             // 10 longer than a line may be
                           "\"LAST\";\"UOC\";3;1;1;1;0;0;1;2;3;0;1";           // 11 good
  const fs::path user = Write("chips.txt", text);
  ChipTables tables;
  ASSERT_EQ(LoadChipTables({{ChipTableSource::kUser, user}}, tables), ChipDbStatus::kOk);
  std::vector<std::size_t> lines;
  for (const ChipTableNote& note : tables.notes) {
    EXPECT_EQ(note.file, user);
    lines.push_back(note.line);
  }
  EXPECT_EQ(lines, (std::vector<std::size_t>{3, 5, 6, 7, 8, 9, 10}));
  const auto listed = Listed(tables);
  ASSERT_EQ(listed.size(), 9u);
  EXPECT_EQ(listed[7].first, "MY-UOC");
  EXPECT_EQ(listed[8].first, "LAST");
  EXPECT_EQ(ChipTableNoteText(tables.notes[0]), "line 3 is not a chip record; it is left out.");
}

TEST_F(ChipTablesTest, AFileThatCannotBeReadIsToldAndTheBuiltInTableServes) {
  ASSERT_TRUE(fs::create_directory(dir_ / "folder"));
  const fs::path tooLarge = Write("large.txt", test::Line(kOwnUoc) + "\r\n");
  fs::resize_file(tooLarge, kMaxChipTableBytes + 1);
  // Neither is opened blocking, or the load would wait here for a writer / read for ever.
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir_ / "zero");
  ChipTables tables;
  ASSERT_EQ(LoadChipTables({{ChipTableSource::kSystem, dir_ / "missing.txt"},
                            {ChipTableSource::kSystem, dir_ / "folder"},
                            {ChipTableSource::kSystem, dir_ / "fifo"},
                            {ChipTableSource::kUser, dir_ / "zero"},
                            {ChipTableSource::kUser, tooLarge}},
                           tables),
            ChipDbStatus::kOk);
  ASSERT_EQ(tables.notes.size(), 4u) << "a table nobody made is no fault";
  EXPECT_EQ(tables.notes[0].file, dir_ / "folder");
  EXPECT_EQ(tables.notes[0].line, 0u);
  EXPECT_EQ(tables.notes[0].status, ChipDbStatus::kNotAFile);
  EXPECT_EQ(tables.notes[1].status, ChipDbStatus::kNotAFile);
  EXPECT_EQ(tables.notes[2].status, ChipDbStatus::kNotAFile);
  EXPECT_EQ(tables.notes[3].status, ChipDbStatus::kTooLarge);
  EXPECT_EQ(ChipTableNoteText(tables.notes[0]),
            "a folder, not a file. The table is left out; the built-in table still serves.");
  EXPECT_EQ(ChipTableNoteText(tables.notes[1]),
            "a named pipe (FIFO), not a regular file; it is not read, as reading it would wait for a writer. "
            "The table is left out; the built-in table still serves.");
  EXPECT_EQ(ChipTableNoteText(tables.notes[2]),
            "a device, not a regular file. The table is left out; the built-in table still serves.");
  EXPECT_EQ(Listed(tables).size(), 7u);
  ChipDatabase builtIn;
  ASSERT_EQ(LoadChipDatabase(builtIn), ChipDbStatus::kOk);
  EXPECT_EQ(tables.database.Bytes().data(), builtIn.Bytes().data()) << "used where it lies, not copied";
}

TEST_F(ChipTablesTest, AFileInsteadOfTheBuiltInTableIsTheWholeTable) {
  const fs::path file = Write("only.txt", test::Line(kOwnUoc) + "\r\n");
  ChipTables tables;
  ASSERT_EQ(LoadChipTableInstead(file, tables), ChipDbStatus::kOk);
  EXPECT_EQ(Listed(tables),
            (std::vector<std::pair<std::string, ChipTableSource>>{{"MY-UOC", ChipTableSource::kFile}}));
  // Filled first, so that the failed load has something to lose. A missing file is an error here,
  // while LoadChipTables passes over one without a note.
  ChipTables kept;
  ASSERT_EQ(LoadChipTableInstead(file, kept), ChipDbStatus::kOk);
  EXPECT_EQ(LoadChipTableInstead(dir_ / "missing.txt", kept), ChipDbStatus::kCannotOpen);
  EXPECT_EQ(Listed(kept).size(), 1u) << "a failed load leaves the tables alone";
}

TEST_F(ChipTablesTest, NamesAreFoundInAnyCaseAndARecordLineReadsBack) {
  ChipTables tables;
  ASSERT_EQ(LoadChipTables({}, tables), ChipDbStatus::kOk);
  EXPECT_TRUE(HoldsChipName(tables.database, "om8363h/n3/4"));
  // The start of a built-in name is not enough; the whole name has to agree.
  EXPECT_FALSE(HoldsChipName(tables.database, "OM8363H/N3"));

  const std::string line = test::Line(kOwnUoc);
  ChipRecord record;
  ASSERT_TRUE(ParseChipLine(line, record));
  EXPECT_EQ(ChipRecordLine(record), line);
}

TEST(ChipTablePaths, TheUsersTableLivesBesideTheSettings) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // Copied because setenv may overwrite the string that getenv points to. From here on, saved is
  // only tested for null.
  const std::string keep = saved != nullptr ? saved : "";
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(UserChipTablePath(), fs::path("/cfg/Talvik/Korvane/chips.txt"));
  const std::vector<ChipTableFile> files = DefaultChipTableFiles();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].path, fs::path("/etc/korvane/chips.txt"));
  EXPECT_EQ(files[0].source, ChipTableSource::kSystem);
  EXPECT_EQ(files[1].source, ChipTableSource::kUser);
  // A variable that was unset is removed again rather than set to an empty string, as the
  // environment is shared by all tests in the process.
  if (saved != nullptr) {
    ::setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace korvane
