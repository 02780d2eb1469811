/*
 * Tests the way from a gettext .mo catalog to the texts the programs show. MoCatalog::Parse checks
 * and reads the bytes, UseCatalog installs the translations whose conversions agree with the
 * English ones and returns the ids it refused, and Text and FormatText then serve the result until
 * UseEnglish restores the built-in table. The installed catalog is shared by the whole process, so
 * tests that install one belong to TranslationTest. Catalogs are built in memory by MoBytes and
 * Key, except in the last test, which reads the built ones from disk.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/mo_catalog.h"
#include "core/text_table.h"
#include "core/translation.h"

namespace korvane {
namespace {

using namespace std::literals;

// A .mo file as msgfmt writes it (little-endian, no hash table), from key -> text.
std::string MoBytes(const std::map<std::string, std::string>& entries) {
  std::string out;
  // Appends a 32-bit value with its lowest byte first, whatever the byte order of the machine.
  const auto word = [&out](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  const auto n = static_cast<std::uint32_t>(entries.size());
  // The header is seven words of four bytes. Two tables of 8 bytes per entry follow, then the
  // strings: with two entries the tables start at 28 and 44 and the strings at 60.
  const std::uint32_t originals = 28;
  const std::uint32_t translations = originals + 8 * n;
  std::uint32_t at = translations + 8 * n;
  std::string strings;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> keyTable;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> textTable;
  // The map yields its keys in ascending order, as the .mo format requires, and so the header
  // entry with its empty key comes first. Both loops use the same order, which keeps key and text
  // at the same index.
  for (const auto& [key, text] : entries) {
    keyTable.emplace_back(static_cast<std::uint32_t>(key.size()),
                          at + static_cast<std::uint32_t>(strings.size()));
    // The NUL is stored but not counted in the length recorded above.
    strings += key + '\0';
  }
  for (const auto& [key, text] : entries) {
    textTable.emplace_back(static_cast<std::uint32_t>(text.size()),
                           at + static_cast<std::uint32_t>(strings.size()));
    strings += text + '\0';
  }
  // Magic, revision, entry count, the offsets of both tables, then a hash table of size 0 at
  // offset 0.
  for (const std::uint32_t v : {0x950412deU, 0U, n, originals, translations, 0U, 0U}) word(v);
  for (const auto& [len, off] : keyTable) word(len), word(off);
  for (const auto& [len, off] : textTable) word(len), word(off);
  return out + strings;
}

// Joins id and English text with byte 0x04, gettext's separator between context and message. The
// id is the context, so two ids with the same English text can have different translations.
std::string Key(unsigned id, std::string_view english) {
  return std::to_string(id) + '\x04' + std::string(english);
}

// The text stored under the empty key. Its Language line is what language() returns, and its
// charset line declares the encoding of the translations.
const std::string kHeader = "Language: de\nContent-Type: text/plain; charset=UTF-8\n";

// Each test leaves the process English, as the rest of the suite expects it.
class TranslationTest : public ::testing::Test {
 protected:
  // The installed catalog outlives a test, even one that stopped at a failed ASSERT, so it is
  // undone here and not in the test bodies.
  void TearDown() override { UseEnglish(); }
};

TEST_F(TranslationTest, CatalogTextsReplaceTheEnglishOnesAndEnglishComesBackByteForByte) {
  const auto catalog =
      MoCatalog::Parse(MoBytes({{"", kHeader},
                                {Key(10028, "Ready"), "Bereit"},
                                {Key(10002, "OK [%u]"), "OK [%u s]"},
                                {Key(9004, "BIN-file (*.bin, *.i51)|*.bin;*.i51|All files|*.*"),
                                 "BIN-Datei|*.bin;*.i51|Alle Dateien|*.*"}}));
  ASSERT_TRUE(catalog);
  EXPECT_EQ(catalog->language(), "de");
  EXPECT_TRUE(UseCatalog(*catalog).empty());
  EXPECT_EQ(Text<10028>(), "Bereit");
  EXPECT_EQ(Text(TextId{10028}), "Bereit");
  EXPECT_EQ(FormatText<10002>(5U), "OK [5 s]");
  // Filter texts are written with | in a catalog and with NUL in the table, and the translation
  // comes back in the NUL form. The sv suffix keeps the whole literal, where a plain C string
  // would end at its first NUL.
  EXPECT_EQ(Text<9004>(), "BIN-Datei\0*.bin;*.i51\0Alle Dateien\0*.*"sv);
  EXPECT_EQ(Text<10046>(), "Operation complete.");  // not in the catalog

  UseEnglish();
  EXPECT_EQ(Text<10028>(), "Ready");
  EXPECT_EQ(FormatText<10002>(5U), "OK [5]");
  EXPECT_EQ(Text<9004>(), "BIN-file (*.bin, *.i51)\0*.bin;*.i51\0All files\0*.*"sv);
}

TEST_F(TranslationTest, ATranslationWithOtherConversionsIsRefusedAndItsTextStaysEnglish) {
  // %s for %u and %u for %s, one conversion too many or too few, swapped order,
  // a positional one: each would read an argument the caller did not pass.
  const std::map<std::string, std::string> entries = {
      {"", kHeader},
      {Key(10002, "OK [%u]"), "OK [%s]"},
      {Key(10101, "%s, "), "%u, "},
      {Key(10204, " Length %u bytes."), " Länge %u Bytes, %u."},
      {Key(10109, "based on %s."), "basiert."},
      {Key(10209, "The patch is possible. Boot table found at 0x%05X (%u bytes).\r\n"),
       "Patch: %u Bytes bei 0x%05X.\r\n"},
      {Key(23061, "korvane: %s\n"), "korvane: %1$s\n"},
      {Key(10103, "code %u bytes, char %u bytes, "),
       "Code %5u Bytes, Char %-3u Bytes, "},  // widths may change
  };
  const auto catalog = MoCatalog::Parse(MoBytes(entries));
  ASSERT_TRUE(catalog);
  // The refused ids come back in ascending order. 10103 is absent because a change of width leaves
  // the kind, order and count of its arguments alone.
  EXPECT_EQ(UseCatalog(*catalog), (std::vector<unsigned>{10002, 10101, 10109, 10204, 10209, 23061}));
  EXPECT_EQ(FormatText<10002>(3U), "OK [3]");
  EXPECT_EQ(FormatText<10101>("UOC"), "UOC, ");
  EXPECT_EQ(FormatText<10204>(7U), " Length 7 bytes.");
  // %5u pads the 1 to five columns on the left, and %-3u pads the 2 to three on the right.
  EXPECT_EQ(FormatText<10103>(1U, 2U), "Code     1 Bytes, Char 2   Bytes, ");
}

TEST_F(TranslationTest, ConversionsCompareByKindOrderAndCount) {
  struct Case {
    const char* english;
    const char* translated;
    bool same;
  };
  // Flags, width and precision do not count, so %.2X equals %02X, and %d equals %i. %% takes no
  // argument and may move around a %s. A lone % is refused even where the English text has no
  // conversion.
  const Case cases[] = {
      {"%u of %u", "%u von %u", true},
      {"%d", "%i", true},
      {"%.2X", "%02X", true},
      {"100%% %s", "%s zu 100%%", true},
      {"%u", "%x", false},
      {"%s %u", "%u %s", false},
      {"%s", "", false},
      {"", "%s", false},
      {"plain", "%", false},
      {"%s", "%n", false},
      {"%u", "%lu", true},
      {"%s", "%1$s", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_detail::SameConversions(c.english, c.translated), c.same)
        << c.english << " / " << c.translated;
  }
}

TEST(MoCatalogTest, DamagedCatalogsAreRefusedWhole) {
  const std::string good = MoBytes({{"", kHeader}, {Key(10028, "Ready"), "Bereit"}});
  // Shows that the undamaged bytes parse, so a refusal below comes from the damage and not from
  // the sample.
  ASSERT_TRUE(MoCatalog::Parse(good));
  // Returns a copy with one little-endian word replaced, leaving the good bytes for the next case.
  const auto patched = [&good](std::size_t at, std::uint32_t v) {
    std::string bytes = good;
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return bytes;
  };
  // The last byte is the NUL behind the last text.
  std::string noNul = good;
  noNul.back() = 'x';
  // The header has the revision at 4, the count at 8 and the key table's offset at 12. In the key
  // table at 28, 28 + 4 is the first key's offset and 28 + 8 the second key's length. That key
  // starts at 61, and 61 + 0xFFFFFFFF is 60 in 32 bits, so a bounds check on a wrapped sum would
  // accept it.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"shorter than its header", good.substr(0, 20)},
      {"cut inside its strings", good.substr(0, good.size() - 3)},
      {"wrong magic", patched(0, 0x12345678U)},
      {"unknown major revision", patched(4, 0x00020000U)},
      {"count past the data", patched(8, 0xFFFFFFFFU)},
      {"table offset past the data", patched(12, 0xFFFFFFF0U)},
      {"string offset past the data", patched(28 + 4, 0xFFFFFFFFU)},
      {"string length wraps around", patched(28 + 8, 0xFFFFFFFFU)},
      {"string without its NUL", noNul},
      {"another charset", MoBytes({{"", "Content-Type: text/plain; charset=KOI8-R\n"}})},
  };
  for (const auto& [what, bytes] : cases) EXPECT_FALSE(MoCatalog::Parse(bytes)) << what;
}

TEST(MoCatalogTest, BigEndianCatalogsAreReadToo) {
  std::string bytes = MoBytes({{"", kHeader}, {Key(10028, "Ready"), "Bereit"}});
  // Reverses the bytes of each word in the header (28) and in the tables of two entries (32). The
  // strings are plain bytes and stay as they are; another entry would add 16 to the bound.
  for (std::size_t at = 0; at + 4 <= 28 + 32; at += 4)
    std::swap(bytes[at], bytes[at + 3]), std::swap(bytes[at + 1], bytes[at + 2]);
  const auto catalog = MoCatalog::Parse(bytes);
  ASSERT_TRUE(catalog);
  // Find takes the id and the English text apart, not joined as Key stores them.
  EXPECT_EQ(catalog->Find("10028", "Ready"), "Bereit");
}

TEST(CatalogLanguagesTest, ReadTheEnvironmentAsGettextDoes) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    Env env;
    std::vector<std::string> languages;
  };
  // LC_ALL goes before LC_MESSAGES, and that before LANG. A locale of C or POSIX, or none,
  // switches LANGUAGE off, but C.UTF-8 does not. Codeset and modifier are dropped and the bare
  // language follows as a fallback: de_AT@euro gives de_AT, then de. English ends the list, since
  // it needs no catalog, so en:ru gives nothing. A name with path parts is skipped and the de
  // after it is kept.
  const Case cases[] = {
      {{}, {}},
      {{{"LANGUAGE", "de"}}, {}},  // no locale: C
      {{{"LANG", "de_DE.UTF-8"}}, {"de_DE", "de"}},
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "ru:de"}}, {"ru", "de"}},
      {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "de"}}, {"de"}},
      {{{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "C"}, {"LANGUAGE", "de"}}, {}},
      {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "POSIX"}}, {}},
      {{{"LC_ALL", "ru_RU.UTF-8"}, {"LC_MESSAGES", "de_DE"}}, {"ru_RU", "ru"}},
      {{{"LANG", "en_GB.UTF-8"}}, {}},
      {{{"LANG", "de_DE"}, {"LANGUAGE", "en:ru"}}, {}},
      {{{"LANG", "de_AT@euro"}}, {"de_AT", "de"}},
      {{{"LANG", "de_DE"}, {"LANGUAGE", "../../tmp/x:de"}}, {"de"}},
  };
  for (const Case& c : cases) {
    // Stands in for getenv, with nullptr for an unset variable, so the cases do not depend on the
    // environment of the test run.
    const auto languages = CatalogLanguages([&c](const char* name) -> const char* {
      const auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    std::string shown;
    for (const auto& [k, v] : c.env) shown.append(k).append("=").append(v).append(" ");
    EXPECT_EQ(languages, c.languages) << shown;
  }
}

std::vector<std::string> ShippedLanguages() {
  // If the file cannot be opened the list stays empty, which the caller's ASSERT_FALSE reports.
  std::ifstream in(std::string(KORVANE_SOURCE_DIR) + "/po/LINGUAS");
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') out.push_back(line);
  }
  return out;
}

// Every text of the table has its translation in every shipped catalog, and
// none is refused: a text added without one would show English in the middle
// of a translated window. (scripts/make-pot, then msgmerge, adds it to the .po.)
TEST_F(TranslationTest, ShippedCatalogsTranslateEveryTextWithItsConversions) {
  const std::vector<std::string> languages = ShippedLanguages();
  ASSERT_FALSE(languages.empty());
  for (const std::string& language : languages) {
    // Read from the build folder, so the catalogs must have been built before this test runs.
    const std::string path =
        std::string(KORVANE_BINARY_DIR) + "/po/locale/" + language + "/LC_MESSAGES/korvane.mo";
    std::ifstream in(path, std::ios::binary);
    // A missing file gives empty bytes, which Parse refuses, and the assertion below then prints
    // the path. The extra parentheses keep this line from being read as a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto catalog = MoCatalog::Parse(bytes);
    ASSERT_TRUE(catalog) << path;
    EXPECT_EQ(catalog->language(), language);
    EXPECT_EQ(UseCatalog(*catalog), std::vector<unsigned>{}) << language << ": refused ids";
    std::string untranslated;
    for (const TextEntry& entry : text_detail::kEntries) {
      std::string english(entry.text);
      // Turns the table's NULs into the | of the catalog keys; without it the filter texts would
      // not be found.
      for (char& c : english) c = c == '\0' ? '|' : c;
      // The English text is part of the key, so a text reworded in the table counts as
      // untranslated until the catalogs follow.
      if (!catalog->Find(std::to_string(entry.id), english))
        untranslated.append(" ").append(std::to_string(entry.id));
    }
    EXPECT_EQ(untranslated, "") << language << " has no translation of these ids";
  }
}

}  // namespace
}  // namespace korvane
