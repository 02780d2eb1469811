// imgconv end to end: command lines, console texts, the HEX file's bytes,
// the failure texts, and output names.
#include "imgconv/imgconv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_test_support.h"

namespace korvane {
namespace {

using namespace testing_tools;

// Runs the BIN-to-HEX converter on images made from seeded random bytes and compares its exit
// status, console text and output file with what is expected. Most tests go through the fixture's
// Run, which gives all the text as one console string; one starts the built program to see which
// stream each text goes to. ExpectedUocHex gives the full HEX text for an image, and the layout
// test and the srec_cat test check the format without leaning on it.
constexpr const char* kBanner =
    "Korvane BIN-to-HEX converter for UOC, UOC+, UOC3 and LOC images, Copyright (C) 2026 Talvik\n\n";
// 397312 is 0x61000, the end of the last kept range, 0x60000 plus 0x1000.
constexpr std::size_t kImageSize = 397312;

// The kept ranges add up to 0x29000 bytes; the gaps between them get no records. Each entry is the
// address in the HEX file, the bytes, and their count, and the address equals the offset in the
// image.
std::string ExpectedUocHex(const Bytes& image) {
  return ExpectedHex({{0x00000, image.data(), 0x20000},
                      {0x40000, image.data() + 0x40000, 0x4000},
                      {0x50000, image.data() + 0x50000, 0x4000},
                      {0x60000, image.data() + 0x60000, 0x1000}});
}

class ImgconvTest : public ConverterTest {
 protected:
  ImgconvTest() : ConverterTest(RunImgconv, "imgconv") {}
};

TEST_F(ImgconvTest, AnyOtherArgumentCountPrintsTheUsage) {
  // None, three and four arguments: the counts around the accepted one and two.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"a.bin", "b.hex", "c"}, {"a.bin", "b.hex", "c", "d"}}) {
    const RunResult r = Run(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.console,
              std::string(kBanner) + "Usage: imgconv <file.bin>\nUsage: imgconv <file.bin> <file.hex>\n");
  }
}

TEST_F(ImgconvTest, WritesTheKeptRangesOnly) {
  Bytes image = RandomBytes(kImageSize, 1);
  // The ranges left out hold a marker that must not appear anywhere.
  for (auto [from, to] : {std::pair{0x20000, 0x40000}, {0x44000, 0x50000}, {0x54000, 0x60000}}) {
    for (int a = from; a < to; ++a) image[static_cast<std::size_t>(a)] = 0x5A;
  }
  WriteFile(dir_ / "image.bin", image);
  // With one argument the output name comes from the input: image.bin gives image.hex beside it.
  const RunResult r = Run({Path("image.bin")});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.console, std::string(kBanner) + "Processing... ok\n");

  const std::string text = ReadFile(dir_ / "image.hex");
  // The whole text is compared, so a record from a gap would fail here. The checks below state the
  // layout by themselves, in case the expected text has the same mistake.
  EXPECT_EQ(text, ExpectedUocHex(image));
  const std::vector<std::string> lines = SplitLines(text);
  // Five page records, 0x29000 / 32 = 5248 data records, and the end record. The first range spans
  // two 64 KiB pages and the other three lie in one each.
  ASSERT_EQ(lines.size(), 5u + 5248u + 1u);
  // Page 0 is announced too, though HEX readers start there anyway.
  EXPECT_EQ(lines.front(), ":020000040000FA");
  EXPECT_EQ(lines.back(), ":00000001FF");  // and no line end after it
  std::vector<std::string> pages;
  std::size_t dataRecords = 0;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    ASSERT_EQ(lines[i].find('\r'), std::string::npos);
    // After the colon come two digits of length and four of address, so the record type is at 7
    // and the upper address of a page record at 9.
    if (lines[i].substr(7, 2) == "04") {
      pages.push_back(lines[i].substr(9, 4));
      // The last record of page 1 starts at 0xFFE0, just before the page-4 record.
      if (pages.back() == "0004") {
        EXPECT_EQ(lines[i - 1].substr(0, 9), ":20FFE000");
      }
    } else {
      // Each kept range is a multiple of 32 bytes, so no shorter record may appear.
      ASSERT_EQ(lines[i].substr(0, 3), ":20");
      ++dataRecords;
    }
  }
  EXPECT_EQ(pages, (std::vector<std::string>{"0000", "0001", "0004", "0005", "0006"}));
  EXPECT_EQ(dataRecords, 5248u);
}

TEST_F(ImgconvTest, FailuresPrintTheirTextAndExitNonZero) {
  const Bytes image = RandomBytes(kImageSize, 2);
  const struct {
    const char* name;
    std::string input;
    // Any other value means the file is made; its bytes come from the random image, not from this
    // string.
    const char* content;  // nullptr: no such file
    std::size_t size;
    std::string output;
    std::string text;
  } cases[] = {
      {"absent input", Path("absent.bin"), nullptr, 0, Path("out.hex"),
       "Can't open file " + Path("absent.bin") + "!\n"},
      {"empty input", Path("empty.bin"), "", 0, Path("out.hex"),
       "Input file " + Path("empty.bin") + " is empty!\n"},
      {"one byte short", Path("short.bin"), "", kImageSize - 1, Path("out.hex"),
       "Invalid file " + Path("short.bin") + " length! Must be 397312 bytes!\n"},
      {"one byte long", Path("long.bin"), "", kImageSize + 1, Path("out.hex"),
       "Invalid file " + Path("long.bin") + " length! Must be 397312 bytes!\n"},
      {"missing output folder", Path("good.bin"), "", kImageSize, Path("missing/out.hex"),
       "Processing... can't create " + Path("missing/out.hex") + " file\n"},
      {"output is a folder", Path("good.bin"), "", kImageSize, dir_.string(),
       "Processing... can't create " + dir_.string() + " file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.content != nullptr) {
      // The copy stops at the end of the image; for the case one byte long, resize then adds a
      // single zero.
      Bytes content(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(std::min(c.size, kImageSize)));
      content.resize(c.size, 0);
      WriteFile(c.input, content);
    }
    // Written afresh for each case, so damage done by one cannot hide in the next.
    WriteFile(dir_ / "out.hex", std::string("old output"));
    const RunResult r = Run({c.input, c.output});
    EXPECT_NE(r.exitCode, 0);
    // "Processing... " shows up just in the two output failures: the input is checked before that
    // text is printed.
    EXPECT_EQ(r.console, kBanner + c.text);
    EXPECT_EQ(ReadFile(dir_ / "out.hex"), "old output");  // a failed run keeps an older output
  }
}

TEST_F(ImgconvTest, OutputMayNameTheInputWhichItThenReplaces) {
  const Bytes image = RandomBytes(kImageSize, 4);
  WriteFile(dir_ / "image.bin", image);
  const RunResult r = Run({Path("image.bin"), Path("image.bin")});
  EXPECT_EQ(r.exitCode, 0);
  // The converter has to have read the input before it replaces it. The expected text is made from
  // the copy in memory, as the file no longer holds the image.
  EXPECT_EQ(ReadFile(dir_ / "image.bin"), ExpectedUocHex(image));
}

TEST_F(ImgconvTest, NamesTooLongForTheNameBufferAreRefusedAndNothingIsWritten) {
  // Each step adds 41 characters, so a start below 200 ends at 240 at most. That leaves room for a
  // file name within 256 characters, and the subtraction in withLength cannot wrap below zero.
  fs::path deep = dir_;
  while (deep.string().size() < 200) deep /= std::string(40, 'd');
  fs::create_directories(deep);
  // Joining an empty name adds the closing slash, which counts towards the length.
  const std::string base = (deep / "").string();
  auto withLength = [&](std::size_t total, const std::string& ending) {
    return base + std::string(total - base.size() - ending.size(), 'n') + ending;
  };
  const std::string fits = withLength(259, ".bin");  // derived name of 259 characters
  const std::string grows = withLength(256, "");     // no dot: derived name of 260 characters
  const std::string input260 = withLength(260, ".bin");
  const std::string output260 = withLength(260, ".hex");
  const Bytes image = RandomBytes(kImageSize, 6);
  // The inputs really exist, so a refusal can only be about the length of the name.
  for (const std::string& f : {fits, grows, input260}) WriteFile(f, image);
  WriteFile(dir_ / "in.bin", image);

  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string console;  // empty: success
    std::string written;
  } cases[] = {
      {"derived name of 259", {fits}, "", fits.substr(0, fits.size() - 3) + "hex"},
      {"derived name of 260", {grows}, "Output file name is too long: " + grows + ".hex\n", ""},
      {"single argument of 260", {input260}, "Wrong command line parameter !\n", ""},
      {"given output of 260",
       {Path("in.bin"), output260},
       "Output file name is too long: " + output260 + "\n",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Counted anew for each case, because the successful one adds its output to this folder.
    const auto before = std::distance(fs::directory_iterator(deep), fs::directory_iterator());
    const RunResult r = Run(c.args);
    if (c.console.empty()) {
      EXPECT_EQ(r.exitCode, 0) << r.console;
      EXPECT_EQ(ReadFile(c.written), ExpectedUocHex(image));
    } else {
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_EQ(r.console, kBanner + c.console);
      EXPECT_EQ(std::distance(fs::directory_iterator(deep), fs::directory_iterator()), before);
    }
  }
}

TEST_F(ImgconvTest, ProgramPrintsTheSameAndExitsNonZeroOnFailure) {
  const Bytes image = RandomBytes(kImageSize, 8);
  WriteFile(dir_ / "dump", image);
  // Starting the program keeps the two output streams apart. The input has no extension, so ".hex"
  // is added to the whole name.
  RunResult r = RunProgram(ToolBinary("imgconv"), {Path("dump")});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.console, std::string(kBanner) + "Processing... ok\n");
  EXPECT_EQ(ReadFile(dir_ / "dump.hex"), ExpectedUocHex(image));

  EXPECT_EQ(r.errors, "");

  // The usage and the failures go to standard error, the progress to standard output.
  r = RunProgram(ToolBinary("imgconv"), {"a", "b", "c"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.console, kBanner);
  EXPECT_EQ(r.errors, "Usage: imgconv <file.bin>\nUsage: imgconv <file.bin> <file.hex>\n");
  r = RunProgram(ToolBinary("imgconv"), {Path("absent.bin")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.console, kBanner);
  EXPECT_EQ(r.errors, "Can't open file " + Path("absent.bin") + "!\n");
}

TEST_F(ImgconvTest, SrecCatReadsBackTheKeptRanges) {
  // A missing tool fails the test instead of skipping it, so the check cannot drop out unnoticed.
  ASSERT_FALSE(SrecCat().empty()) << "srec_cat is missing: run scripts/setup (Debian package srecord)";
  const Bytes image = RandomBytes(kImageSize, 9);
  WriteFile(dir_ / "image.bin", image);
  ASSERT_EQ(Run({Path("image.bin")}).exitCode, 0);
  // srec_cat is a separate reader of the format, so a mistake shared by the converter and the
  // expected text would show here.
  const Bytes back = SrecCatToBinary(dir_ / "image.hex", dir_);
  ASSERT_EQ(back.size(), kImageSize);
  // Only the kept ranges are compared; what fills the gaps in the binary is not the converter's
  // doing.
  for (auto [from, to] :
       {std::pair{0x00000, 0x20000}, {0x40000, 0x44000}, {0x50000, 0x54000}, {0x60000, 0x61000}}) {
    EXPECT_TRUE(std::equal(image.begin() + from, image.begin() + to, back.begin() + from)) << from;
  }
}

}  // namespace
}  // namespace korvane
