// Every file the programs read is opened through OpenInput, which refuses
// anything but a regular file before it can make the reader wait.
#include "core/input_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Builds a folder with one sample of each kind of path the tests open: a regular file, a folder, a
// fifo, a link to a device and a link to the fifo.
class InputFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps two test runs at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("korvane-input-" + std::to_string(::getpid()));
    // Clears what an aborted run with the same process id may have left; mkfifo fails if its path
    // already exists.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "folder");
    std::ofstream(dir_ / "file.txt", std::ios::binary) << "abc";
    // Nothing opens the other end, so a plain blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    // This device never reaches an end of file, so reading it to the end would never return.
    fs::create_symlink("/dev/zero", dir_ / "zero");
    // The expected kind is kFifo, that of the link's target, so a link does not hide what lies
    // behind it.
    fs::create_symlink(dir_ / "fifo", dir_ / "link-to-fifo");
  }
  // remove_all deletes the links themselves and does not follow them, so /dev/zero is not touched.
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(InputFileTest, OnlyARegularFileIsOpenedAndNothingElseWaitsOrReadsForEver) {
  const struct {
    fs::path file;
    InputRead status;
    InputKind kind;
  } cases[] = {
      {dir_ / "file.txt", InputRead::kOk, InputKind::kRegular},
      {dir_ / "absent", InputRead::kMissing, InputKind::kMissing},
      {dir_ / "folder", InputRead::kRefused, InputKind::kFolder},
      {dir_ / "fifo", InputRead::kRefused, InputKind::kFifo},
      {dir_ / "link-to-fifo", InputRead::kRefused, InputKind::kFifo},
      {dir_ / "zero", InputRead::kRefused, InputKind::kDevice},
  };
  for (const auto& c : cases) {
    // A marker that must survive each failed read: the output is replaced only when the status is
    // kOk.
    std::string text = "kept";
    const InputReadResult read = ReadInputFile(c.file, 100, text);
    EXPECT_EQ(read.status, c.status) << c.file;
    EXPECT_EQ(read.kind, c.kind) << c.file;
    EXPECT_EQ(text, c.status == InputRead::kOk ? "abc" : "kept") << c.file;
    EXPECT_EQ(InputReadReason(read).empty(), c.status == InputRead::kOk) << c.file;
    const InputOpen input = OpenInput(c.file);
    EXPECT_EQ(input.Opened(), c.status == InputRead::kOk) << c.file;
    EXPECT_EQ(input.Refused(), c.status == InputRead::kRefused) << c.file;
    // An opened input hands its descriptor to the caller, who has to close it.
    if (input.Opened()) ::close(input.fd);
  }
  EXPECT_EQ(OpenInput(dir_ / "absent").error, ENOENT);
}

TEST_F(InputFileTest, AFileLargerThanTheLimitIsRefusedAndOneAtItIsRead) {
  // The file holds three bytes. A limit of 2 refuses it and leaves the old content {1} in place; a
  // limit of 3 reads it, so the limit itself is still allowed.
  std::vector<unsigned char> bytes{1};
  EXPECT_EQ(ReadInputFile(dir_ / "file.txt", 2, bytes).status, InputRead::kTooLarge);
  EXPECT_EQ(bytes, std::vector<unsigned char>{1});
  EXPECT_EQ(ReadInputFile(dir_ / "file.txt", 3, bytes).status, InputRead::kOk);
  EXPECT_EQ(bytes, (std::vector<unsigned char>{'a', 'b', 'c'}));
}

// The opens of the program sources that may read. A new one must go through
// OpenInput (or ReadInputFile), or be listed here with the reason it needs
// no check; opens for writing only are not listed.
struct ListedOpen {
  const char* file;  // below the source folder
  const char* call;  // a piece of the call's text
  const char* why;
};
// An open matches an entry when the path is equal and the call contains the entry's text. Another
// open in a listed file therefore still fails the test unless it contains that text too.
constexpr ListedOpen kListedOpens[] = {
    {"src/core/input_file.cpp", "O_RDONLY | O_NONBLOCK", "the checked open itself"},
    {"src/history/history_file.cpp", "O_RDWR | O_APPEND | O_CREAT",
     "the history append: non-blocking, no link followed, refused unless a regular file"},
    {"src/chipdb/user_records.cpp", "O_RDWR | O_CREAT", "the lock file beside the user's chip table"},
    {"src/host/programmer_lock.cpp", "O_RDWR | O_CREAT", "a programmer's lock file, never read"},
    {"src/image/stale_temporaries.cpp", "O_DIRECTORY", "a folder opened to be synced, never read"},
    {"src/ui/dialogs/about_music.cpp", "AboutMusicPath()", "a resource compiled into the program"},
};

std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text of the call whose name ends at pos: up to its closing parenthesis,
// or the rest of the line for a declaration such as "std::ifstream in(...)".
std::string CallText(const std::string& source, std::size_t pos) {
  // Starts at the match, so for std::ifstream in(path) the first parenthesis comes after the
  // variable name and the name is part of the text.
  const std::size_t open = source.find('(', pos);
  if (open == std::string::npos) return source.substr(pos, 80);
  int depth = 0;
  // Counts nesting to find the matching parenthesis: in ::open(Name(x), 0) the depth goes 1, 2, 1,
  // 0, and the text ends at the last one.
  for (std::size_t i = open; i < source.size(); ++i) {
    if (source[i] == '(') ++depth;
    if (source[i] == ')' && --depth == 0) return source.substr(pos, i + 1 - pos);
  }
  return source.substr(pos);
}

// True for a call with O_WRONLY, or an fopen whose mode starts with w or a: "wb" counts as
// writing, "rb" and "r+b" do not.
bool WritesOnly(const std::string& call) {
  static const std::regex kWriteMode(R"(fopen\s*\([^,]*,\s*"[wa])");
  return (call.find("O_WRONLY") != std::string::npos) || std::regex_search(call, kWriteMode);
}

TEST(InputFileOpens, EveryOpenThatMayReadIsTheCheckedOneOrListed) {
  // std::ofstream is left out on purpose of the pattern, as it opens for writing by default, while
  // std::fstream and std::ifstream match. A QFile matches when it is declared with constructor
  // arguments.
  static const std::regex kOpen(
      R"((::open|\bopenat|\bfopen|\bfreopen)\s*\(|std::(i?fstream)\b|\bQFile\s+\w+\s*\()");
  // Marks the list entries that were met, so that one whose open has gone is reported at the end.
  std::vector<bool> used(std::size(kListedOpens), false);
  std::string unlisted;
  for (const char* top : {"src", "tools"}) {
    const fs::path root = fs::path(KORVANE_SOURCE_DIR) / top;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const fs::path ext = entry.path().extension();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      // Relative to the source folder and with forward slashes, the form the list uses.
      const std::string relative = entry.path().lexically_relative(KORVANE_SOURCE_DIR).generic_string();
      // The regex iterator points into this string, so it must stay alive and unchanged during the
      // loop below.
      const std::string source = Slurp(entry.path());
      for (auto it = std::sregex_iterator(source.begin(), source.end(), kOpen); it != std::sregex_iterator();
           ++it) {
        const std::string call = CallText(source, static_cast<std::size_t>(it->position()));
        if (WritesOnly(call)) continue;
        bool listed = false;
        for (std::size_t i = 0; i < std::size(kListedOpens); ++i) {
          if (relative == kListedOpens[i].file && call.find(kListedOpens[i].call) != std::string::npos) {
            listed = used[i] = true;
          }
        }
        // Collected rather than asserted at once, so one run names all the unlisted opens.
        if (!listed) unlisted += relative + ": " + call + "\n";
      }
    }
  }
  EXPECT_EQ(unlisted, "") << "read these through OpenInput or ReadInputFile (core/input_file.h)";
  for (std::size_t i = 0; i < std::size(kListedOpens); ++i) {
    EXPECT_TRUE(used[i]) << "no longer in the sources, unlist it: " << kListedOpens[i].file << " "
                         << kListedOpens[i].call;
  }
}

}  // namespace
}  // namespace korvane
