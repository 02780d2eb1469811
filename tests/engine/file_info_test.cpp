// File info and the image loading behind it: what the operator reads for each
// kind of image file, for the lengths no family uses, and for broken files.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "chipdb/chipdb.h"
#include "engine/file_info.h"
#include "engine/image_loading.h"
#include "frame_fixture.h"

namespace korvane::test {
namespace {

// Adds nothing to the frame fixture; it gives these tests a suite name of their own, which also
// becomes part of their temporary folder's name.
class FileInfoTest : public FrameFixture {};

// Works on its own copy and overwrites bytes in place, so the image keeps its length and with it
// its class. The table must fit between offset and the end, because std::copy does not grow the
// vector.
std::vector<std::uint8_t> WithBootTable(std::vector<std::uint8_t> image, std::uint32_t offset) {
  std::copy(kBootTable.begin(), kBootTable.end(), image.begin() + offset);
  return image;
}

// Same rule as for the boot table: the sequence must fit behind offset, and the length stays as it
// was.
std::vector<std::uint8_t> WithInitSequence(std::vector<std::uint8_t> image, std::uint32_t offset) {
  std::copy(kInitSequencePattern.begin(), kInitSequencePattern.end(), image.begin() + offset);
  return image;
}

// One image file and the report expected for it. The log is checked by its beginning, its end and
// fragments in between, so the full chip list need not be spelled out.
struct ReportCase {
  const char* name;
  std::function<void(FrameFixture&)> file;  // writes the file and names it in the presets
  const char* start;                        // the log's beginning: header and loading line
  // Serves two checks: each entry must occur in the log, and each chip name in the outcome must
  // equal one entry. A record that matches the image but is not listed here fails the test.
  std::vector<const char*> contains;
  std::vector<const char*> absent;
  const char* end;
  // The exact set of families the scan must report; an additional family fails the case too.
  FamilyMask families;
};

TEST_F(FileInfoTest, DescribesEachImageClassWithItsPatchCheck) {
  constexpr const char* kPatchWord = "The patch is possible";
  // The patch line needs more than the right bytes: a boot table placed at kUocCodeSize is not
  // offered, and one at 0x100 is not offered either when the words match records of two families.
  // Lengths are printed in decimal, so the 0x61000-byte layout shows as 397312, a UOC-Leader image
  // of 0x10000 as 65536 and a UOC-Top Fighter image of 0x14000 as 81920.
  const std::vector<ReportCase> cases = {
      {"UOC image with the boot table in its code",
       [](FrameFixture& f) { f.UseBinFile(WithBootTable(UocGroupImage(kUocWords), 0x12345)); },
       "FILE INFO\r\n\r\nLoading BIN-file... Complete. Length 397312 bytes.\r\n\r\n",
       {"Possible chip type:\r\n", "UOC-A"},
       {"Unable to determine"},
       "The patch is possible. Boot table found at 0x12345 (31 bytes).\r\n\r\nOperation complete.",
       kFamilyUoc},
      {"UOC image without a boot table",
       [](FrameFixture& f) { f.UseBinFile(UocGroupImage(kUocWords)); },
       "FILE INFO\r\n\r\nLoading BIN-file... Complete. Length 397312 bytes.\r\n\r\n",
       {"UOC-A"},
       {kPatchWord},
       "\r\nOperation complete.",
       kFamilyUoc},
      {"a boot table beyond the family's largest code size is not offered",
       [](FrameFixture& f) { f.UseBinFile(WithBootTable(UocGroupImage(kUocWords), kUocCodeSize)); },
       "FILE INFO\r\n\r\nLoading BIN-file... Complete. Length 397312 bytes.\r\n\r\n",
       {"UOC-A"},
       {kPatchWord},
       "\r\nOperation complete.",
       kFamilyUoc},
      {"a BIN longer than the UOC-group layout is still a UOC-group image",
       [](FrameFixture& f) {
         auto image = UocGroupImage(kUocWords);
         // Grows the image from 0x61000 to 0x70000 bytes, 458752 in decimal, by adding 0xFF at the
         // end; the bytes of the normal layout keep their places.
         image.resize(0x70000, 0xFF);
         f.UseBinFile(image);
       },
       "FILE INFO\r\n\r\nLoading BIN-file... Complete. Length 458752 bytes.\r\n\r\n",
       {"UOC-A"},
       {},
       "\r\nOperation complete.",
       kFamilyUoc},
      {"UOC image whose words match UOC and UOC-III records",
       [](FrameFixture& f) { f.UseBinFile(WithBootTable(UocGroupImage(kTwinWords, 0x00), 0x100)); },
       "FILE INFO\r\n\r\nLoading BIN-file... Complete. Length 397312 bytes.\r\n\r\n",
       {"UOC-B", "UOC3-B"},
       {kPatchWord},
       "\r\nUnable to determine the exact type of chip by file!\r\n\r\nOperation complete.",
       kFamilyUoc | kFamilyUoc3},
      {"UOC-Leader BIN with the initialization sequence",
       [](FrameFixture& f) { f.UseBinFile(WithInitSequence(LeaderImage(kLeaderWords), 0x0123)); },
       "FILE INFO\r\n\r\nLoading BIN-file... Complete. Length 65536 bytes.\r\n\r\n",
       {"LEADER-A"},
       {},
       "The patch is possible. Initialization sequence found at 0x0123 (12 bytes).\r\n\r\nOperation "
       "complete.",
       kFamilyLeader},
      {"UOC-Leader HEX spanning 0x0000-0xFFFF",
       [](FrameFixture& f) { f.UseHexFile(LeaderImage(kLeaderWords), 0); },
       "FILE INFO\r\n\r\nLoading HEX-file... Complete. Length 65536 bytes.\r\n\r\n",
       {"LEADER-A"},
       {kPatchWord},
       "\r\nOperation complete.",
       kFamilyLeader},
      {"UOC-Top Fighter BIN",
       [](FrameFixture& f) { f.UseBinFile(FighterImage(kFighterWords)); },
       "FILE INFO\r\n\r\nLoading BIN-file... Complete. Length 81920 bytes.\r\n\r\n",
       {"FIGHTER-A"},
       {kPatchWord},
       "\r\nOperation complete.",
       kFamilyTopFighter},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the previous report has to go before the beginning of the
    // next log can be compared.
    op.ClearLog();
    c.file(*this);
    EXPECT_EQ(RunFileInfo(context), LinkStatus::kOk);
    const std::string log = op.Log();
    EXPECT_TRUE(log.starts_with(c.start)) << log;
    for (const char* part : c.contains) EXPECT_NE(log.find(part), std::string::npos) << part << " in " << log;
    for (const char* part : c.absent) EXPECT_EQ(log.find(part), std::string::npos) << part << " in " << log;
    // The ending carries the verdict: a patch offer with its offset, a note that the type stays
    // open, or just the completion line.
    EXPECT_TRUE(log.ends_with(c.end)) << log;
    EXPECT_EQ(op.StatusText(), "Operation complete");
    EXPECT_EQ(context.outcome.kind, OutcomeKind::kCompleted);
    EXPECT_EQ(context.outcome.scan.Families(), c.families);
    // The records the report names are those the outcome names.
    EXPECT_FALSE(context.outcome.chipNames.empty());
    // The names are compared whole here, not as fragments of the log. The loop alone would pass on
    // an empty list, which is why emptiness is checked before it.
    for (const std::string& name : context.outcome.chipNames) {
      EXPECT_NE(std::find(c.contains.begin(), c.contains.end(), name), c.contains.end()) << name;
    }
  }
}

// One file that must be refused. The log is compared in full, so a stray line or a missing blank
// also fails.
struct FailureCase {
  const char* name;
  std::function<void(FrameFixture&)> file;
  const char* log;  // the whole log
  FileError error;
};

TEST_F(FileInfoTest, RefusesUnsupportedAndBrokenFilesWithTheAbortedLines) {
  const std::vector<FailureCase> cases = {
      {"a BIN one byte longer than a UOC-Leader image",
       [](FrameFixture& t) {
         auto image = LeaderImage(kLeaderWords);
         // Makes 65536 + 1 = 65537 bytes, a length that belongs to no image class.
         image.push_back(0xFF);
         t.UseBinFile(image);
       },
       "FILE INFO\r\n\r\nLoading BIN-file... Complete. Length 65537 bytes. Unsupported file type!\r\n\r\n"
       "Operation aborted!",
       FileError::kInvalidFormat},
      {"a HEX image whose data start at 0x0100 though they span 64 KiB",
       [](FrameFixture& t) { t.UseHexFile(LeaderImage(kLeaderWords), 0x0100); },
       "FILE INFO\r\n\r\nLoading HEX-file... Complete. Length 65536 bytes. Unsupported file type!\r\n\r\n"
       "Operation aborted!",
       FileError::kInvalidFormat},
      {"a HEX image that ends where a UOC-Leader image ends but starts at 0x0100",
       [](FrameFixture& t) {
         const auto image = LeaderImage(kLeaderWords);
         // Dropping the first 0x100 bytes and loading the rest at 0x0100 puts the last byte at
         // 0xFFFF, as in a full image. The length is then 65536 - 256 = 65280, so a correct end
         // address alone must not be enough.
         t.UseHexFile(std::span(image).subspan(0x100), 0x0100);
       },
       "FILE INFO\r\n\r\nLoading HEX-file... Complete. Length 65280 bytes. Unsupported file type!\r\n\r\n"
       "Operation aborted!",
       FileError::kInvalidFormat},
      {"a HEX file with only its end record",
       [](FrameFixture& t) {
         // A valid end record without data: its bytes add up to 0x01, and the checksum 0xFF brings
         // the sum to zero modulo 256. The expected log therefore names no length.
         const std::string text = ":00000001FF\r\n";
         // Called for the presets it sets; the file's content is replaced by the next statement,
         // which relies on the name image.hex.
         t.UseHexFile({}, 0);
         WriteFile(t.TempPath("image.hex"),
                   std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
       },
       "FILE INFO\r\n\r\nLoading HEX-file... Complete. Unsupported file type!\r\n\r\nOperation aborted!",
       FileError::kInvalidFormat},
      {"a HEX record with a wrong checksum on line 2",
       [](FrameFixture& t) {
         const std::string text = ":0400000001020304F2\r\n:0400040001020304EF\r\n:00000001FF\r\n";
         t.UseHexFile({}, 0);
         WriteFile(t.TempPath("image.hex"),
                   std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
       },
       "FILE INFO\r\n\r\nLoading HEX-file... Invalid checksum in record line. Can't load file! Error in line "
       "2.\r\n\r\n"
       "Operation aborted!",
       FileError::kBadChecksum},
      {"a file that is not there",
       [](FrameFixture& t) {
         // Sets the presets by hand, because the file must not exist; the test's folder starts out
         // empty and no case writes this name.
         t.op.presets.binFormat = true;
         t.op.presets.fileName = t.TempPath("missing.bin");
       },
       "FILE INFO\r\n\r\nLoading BIN-file... Can't open file!\r\n\r\nOperation aborted!",
       FileError::kCannotOpen},
      {"an empty BIN file", [](FrameFixture& t) { t.UseBinFile({}); },
       "FILE INFO\r\n\r\nLoading BIN-file... Surprise end of file!\r\n\r\nOperation aborted!",
       FileError::kUnexpectedEnd},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    op.ClearLog();
    c.file(*this);
    // A refused file is not a link error, so the command still returns kOk and the failure shows
    // in the outcome instead.
    EXPECT_EQ(RunFileInfo(context), LinkStatus::kOk);
    EXPECT_EQ(op.Log(), c.log);
    EXPECT_EQ(op.StatusText(), "Operation aborted!");
    EXPECT_EQ(context.outcome.kind, OutcomeKind::kFileFailed);
    EXPECT_EQ(context.outcome.fileError, c.error);
    // A hold left behind by a failed load would carry over into whatever runs next.
    EXPECT_EQ(shared.watchdogHold.load(), 0U);
  }
}

TEST_F(FileInfoTest, PlainLoadingNamesTheMatchesOnOneLineAndHandsBackTheSignature) {
  UseBinFile(UocGroupImage(kUocWords));
  ChipSignature signature;
  ScanResult scan;
  // Starts from a known value before the load.
  shared.watchdogHold.store(0);
  // Asserted rather than expected, since the checks below read outputs that are filled on success.
  ASSERT_EQ(LoadImageFile(context, {.report = false, .print = true}, &signature, &scan), ImageLoad::kLoaded);
  EXPECT_EQ(op.Log(), "Loading BIN-file... Complete. Length 397312 bytes. File signature matches: UOC-A.");
  EXPECT_EQ(scan.Families(), kFamilyUoc);
  // The second scan word carries the code size found for the matched family.
  EXPECT_EQ(scan.words[1], kUocCodeSize);
  // The chip's form of the words: low byte of the char word in the upper half.
  EXPECT_EQ(signature.words[0], 0x7FF7);
  // The UOC-group layout serves several families, so the same image fills the UOC, UOC-III and Top
  // Painter places of the signature, while the Leader place stays zero.
  EXPECT_EQ(signature.words[ChipSignature::kUoc3Group], 0x7FF7);
  EXPECT_EQ(signature.words[ChipSignature::kTopPainterGroup + 3], 0x00F0);
  EXPECT_EQ(signature.words[ChipSignature::kLeaderGroup], 0);
}

TEST_F(FileInfoTest, FailedPlainLoadingEndsWithABlankAndLeavesTheOutputsAlone) {
  auto image = FighterImage(kFighterWords);
  // Leaves 81920 - 1 = 81919 bytes, one short of a UOC-Top Fighter image.
  image.pop_back();
  UseBinFile(image);
  ChipSignature signature;
  // Marker values: a failed load must return with both of them unchanged.
  signature.words[0] = 0x1234;
  ScanResult scan;
  scan.words[0] = 0x55;
  shared.watchdogHold.store(1);  // a prompt's hold must survive the loading
  EXPECT_EQ(LoadImageFile(context, {.report = false, .print = true}, &signature, &scan), ImageLoad::kFailed);
  // Without the report the line ends in a single blank and has no abort lines, so a caller can
  // continue on the same line.
  EXPECT_EQ(op.Log(), "Loading BIN-file... Complete. Length 81919 bytes. Unsupported file type! ");
  EXPECT_EQ(signature.words[0], 0x1234);
  EXPECT_EQ(scan.words[0], 0x55U);
  EXPECT_EQ(shared.watchdogHold.load(), 1U);
}

TEST(ImageSignatureTest, ComposesEachClassFromItsOwnPlaces) {
  // The two bytes of each word differ, so a wrong byte order cannot pass: 0x1122 must come back as
  // 0x2211 in word 4, the first of the Leader group.
  const auto leader = LeaderImage({0x1122, 0x3344, 0x5566, 0x7788});
  const ChipSignature l = ComposeImageSignature(leader.data(), kImageClassLeader);
  EXPECT_EQ(l.words[4], 0x2211);  // byte at 0xFFF0 is the high byte
  EXPECT_EQ(l.words[7], 0x8877);
  EXPECT_EQ(l.words[0], 0);

  std::vector<std::uint8_t> fighter(0x14000, 0);
  // Eight different bytes fill 0x13FF8 to 0x13FFF, so each expected word reveals where it was
  // read. The low byte comes first: 05 at 0x13FFC and 06 at 0x13FFD give 0x0605. The words do not
  // follow address order, since the last two pairs come before the first two.
  const std::array<std::uint8_t, 8> tail = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  std::copy(tail.begin(), tail.end(), fighter.end() - 8);
  const ChipSignature f = ComposeImageSignature(fighter.data(), kImageClassTopFighter);
  EXPECT_EQ(f.words[16], 0x0605);  // 0x13FFC
  EXPECT_EQ(f.words[17], 0x0807);  // 0x13FFE
  EXPECT_EQ(f.words[18], 0x0403);  // 0x13FFA
  EXPECT_EQ(f.words[19], 0x0201);  // 0x13FF8

  // The buffer still holds the nonzero tail, so an equal default signature shows that nothing was
  // taken from it.
  EXPECT_EQ(ComposeImageSignature(fighter.data(), kImageClassNone).words, ChipSignature{}.words);
}

TEST(ImageClassTest, LengthsGiveTheirClass) {
  // Values on both sides of the limits: 0x10000 must match exactly, as 0xFFFF and 0x10001 give no
  // class, whereas the UOC group begins at 0x61000 and also takes longer files such as 0x80000.
  const std::vector<std::pair<std::uint32_t, FamilyMask>> cases = {
      {0x10000, kImageClassLeader},     {0x10001, kImageClassNone}, {0xFFFF, kImageClassNone},
      {0x14000, kImageClassTopFighter}, {0x60FFF, kImageClassNone}, {0x61000, kImageClassUocGroup},
      {0x80000, kImageClassUocGroup},   {0, kImageClassNone},
  };
  // A failure prints the length in decimal, so 0x10001 appears as 65537.
  for (const auto& [length, expected] : cases) EXPECT_EQ(ClassifyImageLength(length), expected) << length;
}

}  // namespace
}  // namespace korvane::test
