// ldrconv end to end: command lines, console texts, the PROMPT file's bytes,
// the failure table, and the input's safety when the output names it.
#include "ldrconv/ldrconv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_test_support.h"

namespace korvane {
namespace {

using namespace testing_tools;

// Every console checked below begins with this text, whether the run succeeds, prints the usage or
// refuses its arguments. A run as a program sends it to standard output even when the usage
// follows on standard error.
constexpr const char* kBanner =
    "Korvane leader file format to PROMPT file format converter, Copyright (C) 2026 Talvik\n\n";
constexpr const char* kUsage =
    "Usage: ldrconv <file.hex>\n"
    "Usage: ldrconv <file.bin>\n"
    "Usage: ldrconv <file.hex> <promptfile.hex>\n"
    "Usage: ldrconv <file.bin> <promptfile.hex>\n";
// The leading line feed leaves a blank line, because the texts printed before it already end in
// one. The usage and the refusal of an unknown extension come without it.
constexpr const char* kFailed = "\nConversion failed!\n";

// Both names must be given just as the converter prints them: the input as passed on the command
// line, the output as passed or derived.
std::string SuccessConsole(const std::string& input, const std::string& output) {
  return std::string(kBanner) + "Load file " + input + "... ok.\nConverting format... ok.\nSave file " +
         output + "... ok.\n\nConversion successfully completed.\n";
}

// The text continues the "Load file" line and brings its own line feed, so that kFailed adds the
// blank line after it.
std::string LoadFailureConsole(const std::string& input, const std::string& text) {
  return std::string(kBanner) + "Load file " + input + "... " + text + kFailed;
}

// The PROMPT file of a 64 KiB image, built without the image module.
std::string ExpectedPrompt(const Bytes& image) {
  // Even bytes form the plane at 0x40000 and odd bytes the one at 0x50000: image[2] and image[3]
  // become low[1] and high[1], at 0x40001 and 0x50001. The image must hold at least 0x10000 bytes,
  // since the last index read is 0xFFFF.
  Bytes low(0x8000), high(0x8000);
  for (std::size_t w = 0; w < 0x8000; ++w) {
    low[w] = image[2 * w];
    high[w] = image[2 * w + 1];
  }
  return ExpectedHex({{0x40000, low.data(), low.size()}, {0x50000, high.data(), high.size()}});
}

// A HEX text covering image[from, to) in 16-byte records with CR LF line ends.
std::string LeaderHex(const Bytes& image, std::size_t from, std::size_t to, bool endRecord = true) {
  std::string text;
  for (std::size_t a = from; a < to; a += 16) {
    // The last record shrinks to what is left: with to = 0xFFFF the one at 0xFFF0 carries 15
    // bytes. Addresses stay below 0x10000, so the 16-bit cast loses nothing and no extended
    // address record is needed.
    text += HexRecord(0, static_cast<std::uint16_t>(a), image.data() + a, std::min<std::size_t>(16, to - a)) +
            "\r\n";
  }
  // Callers leave out the end record to join several pieces into one file, or to test a file that
  // lacks it.
  return endRecord ? text + ":00000001FF\r\n" : text;
}

class LdrconvTest : public ConverterTest {
 protected:
  LdrconvTest() : ConverterTest(RunLdrconv, "ldrconv") {}
};

TEST_F(LdrconvTest, AnyOtherArgumentCountPrintsTheUsage) {
  // The first, empty list is written out as a vector because nested braces alone give the loop no
  // element type to deduce. One and two arguments are the accepted counts, so 0, 3 and 4 are
  // tried.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"a.bin", "b.hex", "c"}, {"a.bin", "b.hex", "c", "d"}}) {
    const RunResult r = Run(args);
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_EQ(r.console, std::string(kBanner) + kUsage);
  }
}

TEST_F(LdrconvTest, CountingBinConvertsToTheTwoPlanes) {
  const Bytes image = CountingBytes(0x10000);
  WriteFile(dir_ / "dump.bin", image);
  const RunResult r = Run({Path("dump.bin")});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.console, SuccessConsole(Path("dump.bin"), Path("dump_prompt.hex")));

  const std::string text = ReadFile(dir_ / "dump_prompt.hex");
  EXPECT_EQ(text, ExpectedPrompt(image));
  const std::vector<std::string> lines = SplitLines(text);
  // Two address records, one for each plane, then 2 * 0x8000 / 32 = 2048 data records, and the end
  // record.
  ASSERT_EQ(lines.size(), 2u + 2048u + 1u);
  // The upper address half 0004 puts the plane at 0x40000. The checksum follows from 02 + 04 + 04
  // = 0A, and 100 - 0A = F6.
  EXPECT_EQ(lines[0], ":020000040004F6");
  // Nine characters of header (colon, count, address, type) and 64 digits for 32 bytes. The
  // checksum after them is covered by the comparison of the whole text above.
  EXPECT_EQ(lines[1].substr(0, 9 + 64),
            ":20000000"
            "00020406080A0C0E10121416181A1C1E"
            "20222426282A2C2E30323436383A3C3E");
  EXPECT_EQ(lines[1 + 1024], ":020000040005F5");
  EXPECT_EQ(lines[2 + 1024].substr(0, 9 + 64),
            ":20000000"
            "01030507090B0D0F11131517191B1D1F"
            "21232527292B2D2F31333537393B3D3F");
  EXPECT_EQ(lines.back(), ":00000001FF");  // and no line end after it
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].find('\r'), std::string::npos);
}

TEST_F(LdrconvTest, HexInputKeepsErasedGapsAndAcceptsTheLenientRecords) {
  Bytes image = RandomBytes(0x10000, 7);
  // The 64 bytes from 0x1230 to 0x126F get no record in the file. The load must still succeed, so
  // the size check goes by how far the data reach and not by how many bytes they bring.
  for (std::size_t a = 0x1230; a < 0x1270; ++a) image[a] = 0xFF;  // the gap below reads as erased
  // The first piece ends in CR LF, so the two extra line feeds make empty lines between records,
  // which the reader has to skip. Neither piece has an end record, as more data follow.
  std::string text = LeaderHex(image, 0, 0x1230, false) + "\n\n" + LeaderHex(image, 0x1270, 0xFFF0, false);
  // Lower-case digits, a trailing comment, and a line of exactly 521 characters.
  std::string lower = HexRecord(0, 0xFFF0, image.data() + 0xFFF0, 8);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  text += lower + " comment\n";
  // Four data bytes make a record of 19 characters; the space ends its digits and the filler takes
  // the line to the longest length accepted. One character more is refused in the load failure
  // test.
  std::string longLine = HexRecord(0, 0xFFF8, image.data() + 0xFFF8, 4) + " ";
  longLine.resize(521, 'x');
  text += longLine + "\n";
  // An odd run of digits: the last byte is the single last digit, here the checksum 0x0?.
  Bytes tail(image.begin() + 0xFFFC, image.end());
  // Raising the last byte by one lowers the checksum by one, so the 256 values pass through every
  // checksum and one starting with 0 is sure to turn up. Its leading 0 is then dropped: a final
  // "0A" becomes "A", which must read as the same byte.
  for (int v = 0; v < 256; ++v) {
    tail[3] = static_cast<std::uint8_t>(v);
    const std::string rec = HexRecord(0, 0xFFFC, tail.data(), 4);
    if (rec[rec.size() - 2] == '0') {
      text += rec.substr(0, rec.size() - 2) + rec.back() + "\n";
      break;
    }
  }
  // The loop chose this byte to suit the checksum, so the expected image has to take it over.
  image[0xFFFF] = tail[3];
  text += ":00000001FF";  // the last line needs no line end
  WriteFile(dir_ / "leader.HEX", text);

  const RunResult r = Run({Path("leader.HEX"), Path("out.hex")});
  EXPECT_EQ(r.exitCode, 0) << r.console;
  EXPECT_EQ(r.console, SuccessConsole(Path("leader.HEX"), Path("out.hex")));
  EXPECT_EQ(ReadFile(dir_ / "out.hex"), ExpectedPrompt(image));
}

// The content is a std::string with a length of its own, because the BIN cases contain zero bytes
// that would cut a C string short.
struct LoadFailureCase {
  const char* name;
  const char* file;     // input file name in the scratch folder
  std::string content;  // nullptr-like: "<absent>" for no file
  std::string text;     // the failure text, %s filled with the input name
};

TEST_F(LdrconvTest, LoadFailuresPrintTheirTextAndLeaveNoOutput) {
  const Bytes image = RandomBytes(0x10000, 3);
  // A complete image follows the bad record in most HEX cases, so a reader that skipped the record
  // would succeed and fail the test.
  const std::string good = LeaderHex(image, 0, 0x10000);
  const std::string in = "@";  // stands for the input name in the texts below
  std::string longLine = HexRecord(0, 0, image.data(), 4) + " ";
  longLine.resize(522, 'x');
  const Bytes bin65535(image.begin(), image.end() - 1);
  Bytes bin65537 = image;
  bin65537.push_back(0);

  // The records are built so that one rule decides. ":02000000FE" sums to 0x100, a valid checksum,
  // and fails only on its count; ":0200000000FD" breaks both rules, and the checksum is reported.
  // In the page case the address record is valid and moves the next byte to 0x10000, one past the
  // image.
  const LoadFailureCase cases[] = {
      {"absent input", "absent.bin", "<absent>", "failed! Can't open file!\n"},
      {"short record", "short.hex", ":00000001F comment\n" + good, "failed! hex record in @ too short!\n"},
      {"522-character line", "long.hex", longLine + "\n" + good, "failed! Hex record in @ too long!\n"},
      {"bad checksum", "sum.hex", ":0100000000FE\n" + good, "failed! Invalid checksum in file @!\n"},
      {"bad checksum wins over bad count", "sumcount.hex", ":0200000000FD\n" + good,
       "failed! Invalid checksum in file @!\n"},
      {"count not matching digits", "count.hex", ":02000000FE\n" + good,
       "failed! Invalid hex-record len in file @!\n"},
      {"data beyond 0xFFFF", "page.hex", ":020000040001F9\n:0100000000FF\n" + good,
       "failed! Input buffer too small!\n"},
      {"over-long address record", "ela.hex", ":050000040000000000F7\n" + good,
       "failed! Input buffer too small!\n"},
      {"no end record", "noend.hex", LeaderHex(image, 0, 0x10000, false), "failed! Unknown error!\n"},
      {"empty HEX", "empty.hex", "", "failed! Unknown error!\n"},
      {"empty BIN", "empty.bin", "", "failed! Unknown error!\n"},
      {"BIN one byte too long", "big.bin", std::string(bin65537.begin(), bin65537.end()),
       "failed! Input buffer too small!\n"},
      {"BIN one byte short", "small.bin", std::string(bin65535.begin(), bin65535.end()),
       "failed! Invalid file size: wait 65536 bytes, loaded 65535 bytes!\n"},
      {"HEX ending at 0xFFFE", "small.hex", LeaderHex(image, 0, 0xFFFF),
       "failed! Invalid file size: wait 65536 bytes, loaded 65535 bytes!\n"},
      {"HEX without data", "nodata.hex", ":00000001FF\n",
       "failed! Invalid file size: wait 65536 bytes, loaded 0 bytes!\n"},
  };
  for (const LoadFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = Path(c.file);
    if (c.content != "<absent>") WriteFile(input, c.content);
    // An older output of that name must go too.
    WriteFile(dir_ / "out.hex", std::string("old output"));
    std::string text = c.text;
    // Messages that name the file show the full path passed on the command line, known only once
    // the scratch folder exists. Texts without the mark stay as they are.
    if (const auto at = text.find(in); at != std::string::npos) text.replace(at, 1, input);

    const RunResult r = Run({input, Path("out.hex")});
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_EQ(r.console, LoadFailureConsole(input, text));
    // The old output is gone although nothing new was saved, even when the input could not be
    // opened, so a stale file can't pass for the result of this run.
    EXPECT_FALSE(fs::exists(dir_ / "out.hex"));
  }
}

// The counterpart of the load failures: here the old output must survive, because the name is
// judged before any file is opened or removed. The name ".hex" counts as having no extension,
// since its only dot comes first.
TEST_F(LdrconvTest, UnknownExtensionIsRefusedBeforeAnythingIsTouched) {
  for (const char* name : {"dump.txt", "dump", ".hex"}) {
    WriteFile(dir_ / name, CountingBytes(0x10000));
    WriteFile(dir_ / "out.hex", std::string("old output"));
    const RunResult r = Run({Path(name), Path("out.hex")});
    EXPECT_EQ(r.exitCode, -1) << name;
    EXPECT_EQ(r.console, std::string(kBanner) + "Can't define file extension in command line parameter!\n")
        << name;
    EXPECT_EQ(ReadFile(dir_ / "out.hex"), "old output") << name;
  }
}

TEST_F(LdrconvTest, OutputThatCannotBeCreatedIsASaveFailure) {
  WriteFile(dir_ / "dump.bin", CountingBytes(0x10000));
  const std::string output = Path("missing/out.hex");
  const RunResult r = Run({Path("dump.bin"), output});
  EXPECT_EQ(r.exitCode, -1);
  // Loading and converting report ok before the save fails, because the output is created only
  // after both. The missing folder is not made for the user.
  EXPECT_EQ(r.console, std::string(kBanner) + "Load file " + Path("dump.bin") +
                           "... ok.\nConverting format... ok.\nSave file " + output + "... Can't create " +
                           output + " file!\n" + kFailed);
}

// The input must outlive its load when the output names it, however named.
TEST_F(LdrconvTest, OutputNamingTheInputKeepsTheInputUntilItIsLoaded) {
  const Bytes image = RandomBytes(0x10000, 11);
  // Two bytes short, so the load fails on its size after the file has been read, with 65534 in the
  // message.
  const Bytes shortImage(image.begin(), image.end() - 2);
  const struct {
    const char* how;
    std::string output;
  } names[] = {
      {"same name", Path("leader.bin")},
      {"dot segment", (dir_ / "." / "leader.bin").string()},
      {"symbolic link", Path("link.bin")},
      {"hard link", Path("hard.bin")},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.how);
    // Creating a link throws if its name is taken, so those of the previous round go first.
    // Removing a link leaves its target alone, and removing an absent name is no error. The input
    // is written before the links because a hard link needs an existing file.
    fs::remove(dir_ / "link.bin");
    fs::remove(dir_ / "hard.bin");
    WriteFile(dir_ / "leader.bin", shortImage);
    fs::create_symlink(dir_ / "leader.bin", dir_ / "link.bin");
    fs::create_hard_link(dir_ / "leader.bin", dir_ / "hard.bin");

    // A failed load leaves the input as it was.
    RunResult r = Run({Path("leader.bin"), n.output});
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_EQ(r.console,
              LoadFailureConsole(Path("leader.bin"),
                                 "failed! Invalid file size: wait 65536 bytes, loaded 65534 bytes!\n"));
    EXPECT_EQ(ReadBytes(dir_ / "leader.bin"), shortImage);

    // A good one converts it, and the output replaces the file of that name.
    WriteFile(dir_ / "leader.bin", image);
    r = Run({Path("leader.bin"), n.output});
    EXPECT_EQ(r.exitCode, 0) << r.console;
    EXPECT_EQ(ReadFile(n.output), ExpectedPrompt(image));
  }
}

TEST_F(LdrconvTest, NamesTooLongForTheNameBufferAreRefusedAndNothingIsWritten) {
  // Folders nest so that whole paths can pass 259 characters while every
  // component stays a legal length.
  fs::path deep = dir_;
  while (deep.string().size() < 200) deep /= std::string(40, 'd');
  fs::create_directories(deep);
  const std::string base = (deep / "").string();
  // The total must exceed the folder and the ending together, or the unsigned subtraction wraps
  // around.
  auto withLength = [&](std::size_t total, const std::string& ending) {
    return base + std::string(total - base.size() - ending.size(), 'n') + ending;
  };
  // "_prompt.hex" has 11 characters and replaces the 4 of ".bin": an input of 252 gives 252 - 4 +
  // 11 = 259, and one of 253 gives 260.
  const std::string fits = withLength(259 - 11 + 4, ".bin");   // derived name of 259 characters
  const std::string grows = withLength(260 - 11 + 4, ".bin");  // derived name of 260 characters
  const std::string input260 = withLength(260, ".bin");
  const std::string output260 = withLength(260, ".hex");
  const std::string output259 = withLength(259, ".hex");
  WriteFile(dir_ / "in.bin", CountingBytes(0x10000));
  for (const std::string& f : {fits, grows, input260}) WriteFile(f, CountingBytes(0x10000));

  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string console;  // empty: success
    std::string written;
  } cases[] = {
      {"derived name of 259", {fits}, "", fits.substr(0, fits.size() - 4) + "_prompt.hex"},
      {"derived name of 260",
       {grows},
       std::string(kBanner) + "Output file name is too long: " + grows.substr(0, grows.size() - 4) +
           "_prompt.hex\n" + kFailed,
       ""},
      {"single argument of 260",
       {input260},
       std::string(kBanner) + "Wrong command line parameter!\n" + kFailed,
       ""},
      {"given output of 259", {Path("in.bin"), output259}, "", output259},
      {"given output of 260",
       {Path("in.bin"), output260},
       std::string(kBanner) + "Output file name is too long: " + output260 + "\n" + kFailed,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Counting the folder's entries before and after shows that a refused run left no file there
    // under any name, not just none under the expected one.
    const auto before = std::distance(fs::directory_iterator(deep), fs::directory_iterator());
    const RunResult r = Run(c.args);
    const auto after = std::distance(fs::directory_iterator(deep), fs::directory_iterator());
    if (c.console.empty()) {
      EXPECT_EQ(r.exitCode, 0) << r.console;
      EXPECT_EQ(ReadFile(c.written), ExpectedPrompt(CountingBytes(0x10000)));
    } else {
      EXPECT_EQ(r.exitCode, -1);
      EXPECT_EQ(r.console, c.console);
      EXPECT_EQ(after, before);
    }
  }
}

// The -1 returned in-process becomes 255 here, because an exit status keeps only the low eight
// bits.
TEST_F(LdrconvTest, ProgramPrintsTheSameAndExitsWith255OnFailure) {
  const Bytes image = RandomBytes(0x10000, 5);
  WriteFile(dir_ / "leader.bin", image);
  RunResult r = RunProgram(ToolBinary("ldrconv"), {Path("leader.bin")});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.console, SuccessConsole(Path("leader.bin"), Path("leader_prompt.hex")));
  EXPECT_EQ(ReadFile(dir_ / "leader_prompt.hex"), ExpectedPrompt(image));

  EXPECT_EQ(r.errors, "");

  // The usage and the failures go to standard error, the progress to standard output.
  r = RunProgram(ToolBinary("ldrconv"), {});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.console, kBanner);
  EXPECT_EQ(r.errors, kUsage);
  r = RunProgram(ToolBinary("ldrconv"), {Path("absent.bin")});
  EXPECT_EQ(r.exitCode, 255);
  // Standard output stops in the middle of the line, since the rest of it is the failure text on
  // standard error. In-process runs see the two joined.
  EXPECT_EQ(r.console, std::string(kBanner) + "Load file " + Path("absent.bin") + "... ");
  EXPECT_EQ(r.errors, std::string("failed! Can't open file!\n") + kFailed);
}

TEST_F(LdrconvTest, SrecCatReadsBackBothPlanes) {
  ASSERT_FALSE(SrecCat().empty()) << "srec_cat is missing: run scripts/setup (Debian package srecord)";
  const Bytes image = RandomBytes(0x10000, 13);
  WriteFile(dir_ / "leader.bin", image);
  ASSERT_EQ(Run({Path("leader.bin")}).exitCode, 0);
  const Bytes back = SrecCatToBinary(dir_ / "leader_prompt.hex", dir_);
  // The binary starts at address 0, so it reaches from there to the end of the second plane:
  // 0x50000 + 0x8000 = 0x58000. Bytes can then be looked up by their address.
  ASSERT_EQ(back.size(), 0x58000u);
  for (std::size_t w = 0; w < 0x8000; ++w) {
    ASSERT_EQ(back[0x40000 + w], image[2 * w]) << w;
    ASSERT_EQ(back[0x50000 + w], image[2 * w + 1]) << w;
  }
}

}  // namespace
}  // namespace korvane
