/*
 * Pins the byte layout of the stored settings record: 18 bytes of packed fields followed by a file
 * name of 260 UTF-16 units, 538 bytes in all. PackSettings and UnpackSettings are checked against
 * literal bytes and against each other, so a layout mistake made the same way in both still shows.
 * Unpacking refuses a record of the wrong length but does not judge field values. The last tests
 * cover SetSettingsFileName and SettingsFileName, which convert between UTF-8 paths and the stored
 * units.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "settings/settings.h"

namespace korvane {
namespace {

// A record whose every field is zero, so a field set alone shows exactly the
// bytes it owns.
Settings ZeroSettings() {
  // A new Settings holds the defaults, several of them non-zero, so each field is cleared by hand.
  // A field added to Settings has to be cleared here too, or its default bytes will fail the
  // layout test.
  Settings s;
  s.chipMode = s.teletext = s.autoset = s.signScan = s.autopatch = 0;
  s.binFormat = s.writeDisabled = s.masterRate = s.loginRepeats = s.loginDelay = 0;
  s.codeSize = s.charSize = 0;
  s.fileName.clear();
  return s;
}

// One packed field: where it starts, how many bytes it takes and how to set it. The setters take
// 32 bits and the one-byte ones keep the low byte.
struct FieldRow {
  const char* name;
  std::size_t offset;
  std::size_t size;
  std::function<void(Settings&, std::uint32_t)> set;
};

const std::vector<FieldRow>& FieldTable() {
  // The offsets run on without gaps, each one being the previous offset plus its size. The two
  // sizes therefore sit unaligned at 2 and 6, and the last row ends at 18, where the name begins.
  static const std::vector<FieldRow> rows = {
      {"chipMode", 0, 1, [](Settings& s, std::uint32_t v) { s.chipMode = static_cast<std::uint8_t>(v); }},
      {"teletext", 1, 1, [](Settings& s, std::uint32_t v) { s.teletext = static_cast<std::uint8_t>(v); }},
      {"codeSize", 2, 4, [](Settings& s, std::uint32_t v) { s.codeSize = v; }},
      {"charSize", 6, 4, [](Settings& s, std::uint32_t v) { s.charSize = v; }},
      {"autoset", 10, 1, [](Settings& s, std::uint32_t v) { s.autoset = static_cast<std::uint8_t>(v); }},
      {"signScan", 11, 1, [](Settings& s, std::uint32_t v) { s.signScan = static_cast<std::uint8_t>(v); }},
      {"autopatch", 12, 1, [](Settings& s, std::uint32_t v) { s.autopatch = static_cast<std::uint8_t>(v); }},
      {"binFormat", 13, 1, [](Settings& s, std::uint32_t v) { s.binFormat = static_cast<std::uint8_t>(v); }},
      {"writeDisabled", 14, 1,
       [](Settings& s, std::uint32_t v) { s.writeDisabled = static_cast<std::uint8_t>(v); }},
      {"masterRate", 15, 1,
       [](Settings& s, std::uint32_t v) { s.masterRate = static_cast<std::uint8_t>(v); }},
      {"loginRepeats", 16, 1,
       [](Settings& s, std::uint32_t v) { s.loginRepeats = static_cast<std::uint8_t>(v); }},
      {"loginDelay", 17, 1,
       [](Settings& s, std::uint32_t v) { s.loginDelay = static_cast<std::uint8_t>(v); }},
  };
  return rows;
}

// Each field lands at its offset, little-endian, and touches no other byte.
TEST(SettingsRecord, EveryFieldHasItsOffsetSizeAndByteOrder) {
  // Four different non-zero bytes, so a swapped or missing byte cannot go unnoticed. codeSize must
  // come out as D4 C3 B2 A1 at offsets 2 to 5.
  constexpr std::uint32_t kPattern = 0xA1B2C3D4;
  for (const FieldRow& row : FieldTable()) {
    SCOPED_TRACE(row.name);
    Settings s = ZeroSettings();
    row.set(s, kPattern);
    const PackedSettings bytes = PackSettings(s);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const bool inside = i >= row.offset && i < row.offset + row.size;
      // The shift picks the byte by its distance from the field's start: for codeSize at i = 4 it
      // is 16 bits, giving 0xB2. Bytes outside the field must be zero.
      const auto want = inside ? static_cast<std::uint8_t>(kPattern >> (8 * (i - row.offset))) : 0;
      ASSERT_EQ(bytes[i], want) << "byte " << i;
    }
    // Starting from the defaults makes unpacking prove that it overwrites every field, including
    // those that are zero in the record.
    Settings back = DefaultSettings();
    ASSERT_TRUE(UnpackSettings(bytes, back));
    EXPECT_EQ(back, s);
  }
}

TEST(SettingsRecord, FileNameIsUtf16LittleEndianFromOffset18) {
  Settings s = ZeroSettings();
  s.fileName = u"A\u00e9\u0416\U0001F600";  // the last one takes a surrogate pair
  const PackedSettings bytes = PackSettings(s);
  // U+1F600 becomes the units D83D and DE00, each stored low byte first, and the closing 00 00 is
  // the terminator.
  const std::vector<std::uint8_t> want = {0x41, 0x00, 0xE9, 0x00, 0x16, 0x04,
                                          0x3D, 0xD8, 0x00, 0xDE, 0x00, 0x00};
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 18, bytes.begin() + 18 + want.size()), want);
  for (std::size_t i = 0; i < 18; ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;
}

TEST(SettingsRecord, DefaultsPackToTheBuiltInRecord) {
  const PackedSettings bytes = PackSettings(DefaultSettings());
  // Read by offset: codeSize is 00 00 01 00, or 0x10000, and charSize is 00 24 00 00, or 0x2400.
  // The scan mask 0x1F sits at offset 11, and the last three bytes are the master rate 4 and the
  // login count and delay of 5.
  const std::vector<std::uint8_t> head = {0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x24, 0x00,
                                          0x00, 0x01, 0x1F, 0x01, 0x00, 0x00, 0x04, 0x05, 0x05};
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 18), head);
  const std::string name = "unnamed.hex";
  // Goes through the whole name field, so the units after the eleven letters must be zero as well.
  for (std::size_t i = 0; i < 260; ++i) {
    const std::uint8_t low = i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0;
    ASSERT_EQ(bytes[18 + 2 * i], low) << "unit " << i;
    ASSERT_EQ(bytes[18 + 2 * i + 1], 0) << "unit " << i;
  }
}

// Values no control offers are kept as they stand, so a record read and
// written back is the record that was stored.
TEST(SettingsRecord, RoundTripKeepsEveryFieldEvenOutOfRange) {
  // 0x80, 0xF0 and 150 lie outside what the preset parsers give, yet must come back unchanged;
  // replacing unoffered values is left to LoadSettings.
  Settings s;
  s.chipMode = 9;
  s.teletext = 0x80;
  s.codeSize = 0x14000;
  s.charSize = 0xDEADBEEF;
  s.autoset = 0;
  s.signScan = 0xF0;
  s.autopatch = 0;
  s.binFormat = 7;
  s.writeDisabled = 1;
  s.masterRate = 34;
  s.loginRepeats = 150;
  s.loginDelay = 255;
  s.fileName = u"/home/op/\u0444\u0430\u0439\u043b.bin";
  Settings back;
  ASSERT_TRUE(UnpackSettings(PackSettings(s), back));
  EXPECT_EQ(back, s);
}

TEST(SettingsRecord, RecordOfAnyOtherSizeIsIgnoredWhole) {
  const PackedSettings good = PackSettings(Settings{});
  for (std::size_t size :
       {std::size_t{0}, std::size_t{18}, std::size_t{537}, std::size_t{539}, std::size_t{1076}}) {
    SCOPED_TRACE(size);
    std::vector<std::uint8_t> bytes(size, 0x07);
    // The bytes that fit are a valid record, so the length is the sole reason to refuse. 18 is the
    // fields without a name and 1076 is two records' worth.
    std::copy_n(good.begin(), std::min(size, good.size()), bytes.begin());
    Settings out;
    // Neither value is a default, so a reset to defaults on failure would be caught as well as a
    // partial unpack.
    out.chipMode = 3;
    out.fileName = u"kept";
    const Settings before = out;
    EXPECT_FALSE(UnpackSettings(bytes, out));
    EXPECT_EQ(out, before);
  }
}

TEST(SettingsRecord, FileNameKeepsAtMost259Units) {
  // A stored name without a terminator ends after its 259th unit.
  PackedSettings bytes = PackSettings(Settings{});
  for (std::size_t i = 0; i < 260; ++i) {
    bytes[18 + 2 * i] = static_cast<std::uint8_t>('a' + i % 26);
    bytes[18 + 2 * i + 1] = 0;
  }
  Settings out;
  ASSERT_TRUE(UnpackSettings(bytes, out));
  ASSERT_EQ(out.fileName.size(), 259U);
  // 258 % 26 is 24, so the last kept unit is 'y'; the 260th is dropped.
  EXPECT_EQ(out.fileName.back(), static_cast<char16_t>('a' + 258 % 26));

  // A name too long for the field is cut so the terminator stays inside it,
  // and the bytes after the field are not touched.
  Settings longName;
  longName.fileName = std::u16string(300, u'x');
  const PackedSettings packed = PackSettings(longName);
  // Unit 258 is the last one a name may use. Unit 259, the final two bytes of the record, is
  // reserved for the terminator.
  EXPECT_EQ(packed[18 + 2 * 258], 'x');
  EXPECT_EQ(packed[18 + 2 * 259], 0);
  EXPECT_EQ(packed[18 + 2 * 259 + 1], 0);

  // A zero unit ends the name wherever it is.
  Settings embedded;
  // The explicit length is needed because building from the literal alone would stop at the
  // embedded zero.
  embedded.fileName = std::u16string(u"ab\0cd", 5);
  Settings back;
  ASSERT_TRUE(UnpackSettings(PackSettings(embedded), back));
  EXPECT_EQ(back.fileName, u"ab");
}

TEST(SettingsFileName, PathsUpTo259UnitsAreStoredOthersRefused) {
  Settings s;
  EXPECT_TRUE(SetSettingsFileName(s, std::string(259, 'n')));
  EXPECT_EQ(s.fileName.size(), 259U);

  struct Refused {
    const char* why;
    std::string path;
  };
  // The limit counts UTF-16 units, not characters or bytes. In the third text 0xC3 announces a
  // continuation byte that does not follow, and C0 AF is a two-byte spelling of '/', which UTF-8
  // forbids.
  const std::vector<Refused> refused = {
      {"260 units", std::string(260, 'n')},
      // 258 ASCII plus one character outside the BMP: 260 UTF-16 units.
      {"surrogate pair past the limit", std::string(258, 'n') + "\xF0\x9F\x98\x80"},
      {"invalid UTF-8", "dump\xC3.hex"},
      {"overlong UTF-8", "\xC0\xAF"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.why);
    Settings t;
    EXPECT_FALSE(SetSettingsFileName(t, r.path));
    // A refused path leaves the earlier name, here the default, in place.
    EXPECT_EQ(t.fileName, u"unnamed.hex");
  }
}

TEST(SettingsFileName, ConvertsBetweenUtf8PathsAndUtf16Units) {
  Settings s;
  const std::string path = "/media/\xD0\xA2\xD0\x92/dump \xF0\x9F\x98\x80.hex";
  ASSERT_TRUE(SetSettingsFileName(s, path));
  EXPECT_EQ(s.fileName, u"/media/\u0422\u0412/dump \U0001F600.hex");
  EXPECT_EQ(SettingsFileName(s).string(), path);

  // A record cut inside a surrogate pair still gives a usable path.
  s.fileName = u"a";
  s.fileName += static_cast<char16_t>(0xD83D);
  EXPECT_EQ(SettingsFileName(s).string(), "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace korvane
