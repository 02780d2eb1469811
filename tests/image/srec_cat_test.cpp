// Cross-checks with srec_cat (Debian's srecord), an independent Intel HEX
// implementation: our files must read there as we meant them, and its files
// must read here as it meant them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/image.h"
#include "test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Wraps the text in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again, so it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

std::string Quote(const fs::path& p) { return Quote(p.string()); }

// The path of srec_cat, or empty.
std::string SrecCat() {
  // When the tool is not installed the command prints nothing, fgets returns null and the result
  // is empty.
  FILE* pipe = ::popen("command -v srec_cat 2>/dev/null", "r");
  if (pipe == nullptr) return {};
  char line[4096] = {};
  const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  ::pclose(pipe);
  std::string path = got ? line : "";
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  return path;
}

class SrecCatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    srecCat_ = SrecCat();
    // Not a skip: the setup script installs srecord, and a cross-check that
    // silently stops running would hide exactly the faults it is here for.
    ASSERT_FALSE(srecCat_.empty()) << "srec_cat not found on PATH: install srecord (scripts/setup does)";
  }

  // Arguments reach the shell as they are, so callers quote their own paths. What the tool prints
  // to stderr goes to a file, to be shown if it fails. A failed ASSERT here leaves only this
  // helper, and the calling test goes on.
  void Run(const std::string& arguments) {
    const std::string command = Quote(srecCat_) + " " + arguments + " 2>" + Quote(dir_ / "stderr.txt");
    const int status = std::system(command.c_str());
    ASSERT_EQ(status, 0) << command << "\n" << test::ReadFile(dir_ / "stderr.txt");
  }

  std::string srecCat_;
  test::TempDir dir_;
};

TEST_F(SrecCatTest, ReadsOurImagesAsWritten) {
  struct Area {
    std::uint32_t address;
    std::size_t count;
  };
  struct Case {
    const char* name;
    bool extended;
    std::vector<Area> areas;
    std::uint32_t span;  // compared range from 0
  };
  const Case cases[] = {
      {"dump layout", true, {{0, 0x20000}, {0x40000, 0x1000}, {0x50000, 0x1000}, {0x60000, 0x1000}}, 0x61000},
      {"leader planes", true, {{0x40000, 0x8000}, {0x50000, 0x8000}}, 0x58000},
      {"whole capacity", true, {{0, kImageCapacity}}, kImageCapacity},
      {"below 64 KiB without address records", false, {{0x100, 0x3000}, {0x8000, 0x21}}, 0x10000},
  };
  unsigned seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Areas copy from the offset equal to their address, so a record that lands at a wrong address
    // shows up as wrong bytes.
    const auto image = test::RandomBytes(kImageCapacity, seed++);
    std::vector<std::uint8_t> expected(c.span, 0xFF);
    HexWriterPtr writer;
    ASSERT_EQ(OpenHexWriter(dir_ / "ours.hex", c.extended, writer), FileError::kOk);
    for (const Area& a : c.areas) {
      ASSERT_EQ(WriteHexRecords(*writer, a.address, image.data() + a.address, a.count), FileError::kOk);
      std::copy_n(image.begin() + a.address, a.count, expected.begin() + a.address);
    }
    ASSERT_EQ(CloseHexWriter(std::move(writer)), FileError::kOk);

    char span[32];
    std::snprintf(span, sizeof span, "0x%X", c.span);
    // The fill runs from 0 up to the span, end excluded, which gives the BIN the same length and
    // the same 0xFF gaps as the expected bytes. In the last case the data ends at 0x8021, so the
    // filled tail up to 0x10000 is compared as well.
    Run(Quote(dir_ / "ours.hex") + " -intel -fill 0xFF 0 " + span + " -o " + Quote(dir_ / "theirs.bin") +
        " -binary");
    const std::string bin = test::ReadFile(dir_ / "theirs.bin");
    EXPECT_TRUE(bin == std::string(expected.begin(), expected.end())) << "srec_cat read other bytes";
  }
}

TEST_F(SrecCatTest, OurReaderReadsTheirFiles) {
  struct Case {
    const char* name;
    std::size_t size;                                            // of the random BIN
    std::uint32_t offset;                                        // where srec_cat puts it
    const char* filters;                                         // applied to the input
    const char* format;                                          // output options
    std::vector<std::pair<std::uint32_t, std::uint32_t>> holes;  // [from, to) left out by the filters
  };
  const Case cases[] = {
      {"linear, 16-byte records", 0x30000, 0, "", "-intel -output_block_size=16", {}},
      {"linear, 32-byte records at 0x40000", 0x20000, 0x40000, "", "-intel -output_block_size=32", {}},
      {"linear, 254-byte records (the longest line)",
       0x18000,
       0x1234,
       "",
       "-intel -output_block_size=254",
       {}},
      {"linear, odd record size, CR LF", 0x11000, 0x7000, "", "-intel -output_block_size=7 -crlf", {}},
      {"segmented, above 64 KiB", 0x30000, 0x1000, "", "-intel -address-length=3", {}},
      {"segmented, 64-byte records", 0x50000, 0, "", "-intel -address-length=3 -output_block_size=64", {}},
      {"linear with gaps",
       0x60000,
       0,
       "-exclude 0x1000 0x2000 -exclude 0x3FFF0 0x50010",
       "-intel",
       {{0x1000, 0x2000}, {0x3FFF0, 0x50010}}},
      {"segmented with a gap",
       0x40000,
       0x8000,
       "-exclude 0x20000 0x30005",
       "-intel -address-length=3",
       {{0x20000, 0x30005}}},
  };
  unsigned seed = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto data = test::RandomBytes(c.size, seed++);
    test::WriteFile(dir_ / "in.bin", std::string(data.begin(), data.end()));
    char offset[32];
    std::snprintf(offset, sizeof offset, "0x%X", c.offset);
    // The offset comes before the filters, so the excluded ranges are final addresses, the same
    // ones the holes list uses.
    Run(Quote(dir_ / "in.bin") + " -binary -offset " + offset + " " + c.filters + " -o " +
        Quote(dir_ / "theirs.hex") + " " + c.format);

    std::vector<std::uint8_t> expected(kImageCapacity, 0xFF);
    std::copy(data.begin(), data.end(), expected.begin() + c.offset);
    std::uint32_t lowest = c.offset;
    // The last address is inclusive: 0x20000 bytes at 0x40000 end at 0x5FFFF.
    std::uint32_t highest = c.offset + static_cast<std::uint32_t>(c.size) - 1;
    for (const auto& [from, to] : c.holes) {
      std::fill(expected.begin() + from, expected.begin() + to, 0xFF);
      // A hole moves the bounds only when it touches an end of the data; one in the middle leaves
      // both as they are.
      if (from == lowest) lowest = to;
      if (to == highest + 1) highest = from - 1;
    }

    // Starting from 0 instead of 0xFF proves that the reader itself fills the gaps and the space
    // around the data.
    std::vector<std::uint8_t> read(kImageCapacity, 0);
    // Passed in as the capacity of the buffer. It comes back as the image length, or as the number
    // of the faulty line if the read fails.
    std::uint32_t length = kImageCapacity;
    std::uint32_t gotLowest = 0;
    std::uint32_t gotHighest = 0;
    ASSERT_EQ(ReadHexImage(dir_ / "theirs.hex", read.data(), length, &gotLowest, &gotHighest), FileError::kOk)
        << "line " << length;
    // The length counts from address 0, not from the lowest byte: 0x18000 bytes at 0x1234 end at
    // 0x19233 and give 0x19234.
    EXPECT_EQ(length, highest + 1);
    EXPECT_EQ(gotLowest, lowest);
    EXPECT_EQ(gotHighest, highest);
    EXPECT_TRUE(read == expected) << "we read other bytes than srec_cat wrote";
  }
}

}  // namespace
}  // namespace korvane
