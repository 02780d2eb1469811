/*
 * Plants the boot table or the init sequence in images filled with 0xFF and checks what
 * FindPatchPoints reports. The mode bits choose the searches, the return value has the bits of
 * those that succeeded, and PatchPoints takes offset and length. The two searches differ in how
 * they fail: the boot table search gives up after its first candidate, while the init sequence
 * search goes on to the next. Both stop short of the end of the image, so a pattern that just fits
 * there is not found.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "chipdb/chipdb.h"

namespace korvane {
namespace {

std::vector<std::uint8_t> Image(std::size_t length) { return std::vector<std::uint8_t>(length, 0xFF); }

// A smaller bytes plants only the head of the table. The copy is unchecked, so at plus bytes must
// stay within the image.
void PutBootTable(std::vector<std::uint8_t>& image, std::size_t at, std::size_t bytes = kBootTable.size()) {
  std::copy_n(kBootTable.begin(), bytes, image.begin() + static_cast<std::ptrdiff_t>(at));
}

TEST(BootTableSearch, FindsTheTableWithTopBitsIgnored) {
  auto image = Image(0x1000);
  PutBootTable(image, 0x345);
  for (std::size_t i = 4; i < kBootTable.size(); ++i) image[0x345 + i] |= 0x80;
  PatchPoints points;
  EXPECT_EQ(FindPatchPoints(image, kPatchBootTable, &points), kPatchBootTable);
  EXPECT_EQ(points.bootTableOffset, 0x345u);
  EXPECT_EQ(points.bootTableLength, 31u);
}

TEST(BootTableSearch, TheFirstFourBytesMatchExactly) {
  auto image = Image(0x100);
  PutBootTable(image, 0x10);
  image[0x11] |= 0x80;
  EXPECT_EQ(FindPatchPoints(image, kPatchBootTable), 0u);
}

TEST(BootTableSearch, NineteenBytesFindEighteenDoNotAndNoLaterCandidateIsTried) {
  auto image = Image(0x200);
  PutBootTable(image, 0x20, 19);
  PatchPoints points;
  EXPECT_EQ(FindPatchPoints(image, kPatchBootTable, &points), kPatchBootTable);
  EXPECT_EQ(points.bootTableLength, 19u);

  image = Image(0x200);
  // Eighteen bytes are enough to make offset 0x20 the candidate but one short of a match, and the
  // full table at 0x100 is then not looked at.
  PutBootTable(image, 0x20, 18);
  PutBootTable(image, 0x100);
  EXPECT_EQ(FindPatchPoints(image, kPatchBootTable, &points), 0u);
  EXPECT_EQ(points.found, 0u);
  EXPECT_EQ(points.bootTableOffset, 0u);
}

TEST(BootTableSearch, LastOffsetIsLengthLessThirtyTwo) {
  auto image = Image(32);
  PutBootTable(image, 0);
  EXPECT_EQ(FindPatchPoints(image, kPatchBootTable), kPatchBootTable);
  image = Image(33);
  // The table fits, as 2 + 31 = 33, but the last offset tried is 33 - 32 = 1.
  PutBootTable(image, 2);
  EXPECT_EQ(FindPatchPoints(image, kPatchBootTable), 0u);
  image = Image(31);
  PutBootTable(image, 0);
  EXPECT_EQ(FindPatchPoints(image, kPatchBootTable), 0u);
}

std::vector<std::uint8_t> InitSequence() {
  std::vector<std::uint8_t> seq(kInitSequencePattern.begin(), kInitSequencePattern.end());
  // The wildcard positions hold whatever the code has there.
  seq[2] = 0x5A;
  seq[5] = 0x33;
  seq[7] = 0x44;
  seq[8] = 0x99;
  return seq;
}

TEST(InitSequenceSearch, WildcardsMatchAnythingAndFailedCandidatesDoNotStopTheSearch) {
  auto image = Image(0x10000);
  const auto seq = InitSequence();
  auto decoy = seq;
  // Only the last of the twelve bytes is changed, so the decoy agrees up to there and the search
  // must go on to 0x8000.
  decoy[11] = 0x13;
  std::copy(decoy.begin(), decoy.end(), image.begin() + 0x100);
  std::copy(seq.begin(), seq.end(), image.begin() + 0x8000);
  PatchPoints points;
  EXPECT_EQ(FindPatchPoints(image, kPatchInitSequence, &points), kPatchInitSequence);
  EXPECT_EQ(points.initSequenceOffset, 0x8000u);
  EXPECT_EQ(points.initSequenceLength, 12u);
}

TEST(InitSequenceSearch, LastOffsetIsLengthLessThirteen) {
  const auto seq = InitSequence();
  std::vector<std::uint8_t> image(seq);
  image.push_back(0);
  EXPECT_EQ(FindPatchPoints(image, kPatchInitSequence), kPatchInitSequence);
  image.insert(image.begin(), 0);  // 14 bytes, the sequence at offset 1, last offset 1
  EXPECT_EQ(FindPatchPoints(image, kPatchInitSequence), kPatchInitSequence);
  EXPECT_EQ(FindPatchPoints(std::vector<std::uint8_t>(seq), kPatchInitSequence), 0u);
  image.pop_back();  // 13 bytes, the sequence in the last twelve: past the last offset
  EXPECT_EQ(FindPatchPoints(image, kPatchInitSequence), 0u);
}

TEST(PatchPointSearch, ModeSelectsTheSearches) {
  auto image = Image(0x400);
  PutBootTable(image, 0x40);
  const auto seq = InitSequence();
  std::copy(seq.begin(), seq.end(), image.begin() + 0x200);
  PatchPoints points;
  // 9 is the boot table bit 1 and the init sequence bit 8 together.
  EXPECT_EQ(FindPatchPoints(image, kPatchBootTable | kPatchInitSequence, &points), 9u);
  EXPECT_EQ(points.bootTableOffset, 0x40u);
  EXPECT_EQ(points.initSequenceOffset, 0x200u);
  EXPECT_EQ(FindPatchPoints(image, kPatchInitSequence, &points), 8u);
  // A search that is not asked for leaves its fields at zero, not at the values of the call
  // before.
  EXPECT_EQ(points.bootTableLength, 0u);
  EXPECT_EQ(FindPatchPoints(image, 0, &points), 0u);
  EXPECT_EQ(FindPatchPoints({}, 9, &points), 0u);
}

}  // namespace
}  // namespace korvane
