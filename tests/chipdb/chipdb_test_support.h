#pragma once
// Shared by the chipdb tests: a console that keeps what it is told, tables
// built line by line, and signatures made the way a chip delivers them.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chipdb/chipdb.h"
#include "core/chip_types.h"
#include "core/null_console.h"

namespace korvane::test {

class RecordingConsole : public NullConsole {
 public:
  void AppendLog(std::string_view text) override { pieces.emplace_back(text); }
  void ClearLog() override { pieces.clear(); }

  std::string Log() const {
    std::string all;
    for (const std::string& p : pieces) all += p;
    return all;
  }

  std::vector<std::string> pieces;
};

struct Row {
  std::string name;
  std::string series;
  std::uint32_t type;
  std::uint32_t total;
  std::uint32_t code;
  std::uint32_t charSize;
  std::uint32_t pages;
  std::uint32_t p26;
  std::uint16_t gpf0, gpf1, gpf2, gpf3;
  std::uint32_t basis;
};

inline std::string Line(const Row& r) {
  return "\"" + r.name + "\";\"" + r.series + "\";" + std::to_string(r.type) + ";" + std::to_string(r.total) +
         ";" + std::to_string(r.code) + ";" + std::to_string(r.charSize) + ";" + std::to_string(r.pages) +
         ";" + std::to_string(r.p26) + ";" + std::to_string(r.gpf0) + ";" + std::to_string(r.gpf1) + ";" +
         std::to_string(r.gpf2) + ";" + std::to_string(r.gpf3) + ";" + std::to_string(r.basis);
}

inline ChipDatabase Table(std::initializer_list<Row> rows) {
  std::string text;
  for (const Row& r : rows) text += Line(r) + "\r\n";
  return ChipDatabase::Copy(text);
}

// The raw words that normalise to the table's words gpf in the group of family.
inline ChipSignature RawSignature(FamilyMask family, std::uint16_t g0, std::uint16_t g1, std::uint16_t g2,
                                  std::uint16_t g3) {
  const auto swap = [](unsigned w) { return static_cast<std::uint16_t>(((w & 0xFF) << 8) | (w >> 8)); };
  const auto fighterOuter = [](unsigned w) {
    return static_cast<std::uint16_t>(((w & 0x0F00) << 4) | (w & 0xFF));
  };
  const auto fighterInner = [](unsigned w) { return static_cast<std::uint16_t>(w << 4); };
  ChipSignature s;
  const std::size_t g = SignatureGroupOf(family);
  if (family == kFamilyTopFighter) {
    s.words[g] = fighterOuter(g0);
    s.words[g + 1] = fighterInner(g1);
    s.words[g + 2] = fighterInner(g2);
    s.words[g + 3] = fighterOuter(g3);
  } else {
    s.words[g] = swap(g0);
    s.words[g + 1] = swap(g1);
    s.words[g + 2] = swap(g2);
    s.words[g + 3] = swap(g3);
  }
  return s;
}

inline ChipSignature RawSignature(const Row& r, FamilyMask family) {
  return RawSignature(family, r.gpf0, r.gpf1, r.gpf2, r.gpf3);
}

// Names of the records the reader accepts, in table order.
inline std::vector<std::string> ParsedNames(const ChipDatabase& db) {
  std::vector<std::string> names;
  ChipRecordReader reader(db);
  ChipRecord r;
  for (ChipRecordReader::Line l; (l = reader.Next(r)) != ChipRecordReader::Line::kEnd;) {
    if (l == ChipRecordReader::Line::kRecord) names.emplace_back(r.name);
  }
  return names;
}

// A parsed record with its own copies of the texts.
struct ParsedRecord {
  ChipRecord fields;  // name and series views cleared
  std::string name;
  std::string series;
};

inline std::vector<ParsedRecord> ParsedRecords(const ChipDatabase& db) {
  std::vector<ParsedRecord> records;
  ChipRecordReader reader(db);
  ChipRecord r;
  for (ChipRecordReader::Line l; (l = reader.Next(r)) != ChipRecordReader::Line::kEnd;) {
    if (l != ChipRecordReader::Line::kRecord) continue;
    ParsedRecord p{r, std::string(r.name), std::string(r.series)};
    p.fields.name = {};
    p.fields.series = {};
    records.push_back(std::move(p));
  }
  return records;
}

}  // namespace korvane::test
