// Identification parses the whole table on every call. This times it over a
// table the size of the full chip list (2,070 records on 2,075 lines, the
// shipped type mix) with the report printed into a console that drops it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "chipdb/chipdb.h"
#include "core/null_console.h"

namespace korvane {
namespace {

class SinkConsole : public NullConsole {
 public:
  void AppendLog(std::string_view text) override { bytes += text.size(); }
  std::size_t bytes = 0;
};

struct TypeCount {
  std::uint32_t type;
  int records;
};

// Records per type in the full chip list.
constexpr TypeCount kTypeMix[] = {{1, 47}, {2, 23}, {3, 540}, {4, 9},   {5, 56}, {6, 1093},
                                  {7, 49}, {11, 6}, {9, 132}, {10, 59}, {12, 56}};

struct Generated {
  std::string text;
  ChipSignature uoc3Match;  // the words of one UOC-III record, as the chip sends them
  std::size_t records = 0;
};

std::uint16_t Swap(std::uint16_t w) { return static_cast<std::uint16_t>((w << 8) | (w >> 8)); }

Generated MakeTable() {
  std::mt19937 rng(2070);
  std::uniform_int_distribution<int> letter('A', 'Z');
  std::uniform_int_distribution<int> nameLength(6, 18);
  std::uniform_int_distribution<unsigned> word(0, 0xFFFF);
  std::uniform_int_distribution<unsigned> basis(1, 24);
  Generated g;
  std::vector<std::uint32_t> types;
  for (const TypeCount& t : kTypeMix) types.insert(types.end(), static_cast<std::size_t>(t.records), t.type);
  std::shuffle(types.begin(), types.end(), rng);

  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i % 414 == 0) g.text += "\r\n";  // the five empty lines
    const std::uint32_t type = types[i];
    std::string name;
    for (int n = nameLength(rng); n > 0; --n) name.push_back(static_cast<char>(letter(rng)));
    const bool uocGroup = type == 2 || type == 3 || type == 9 || type == 4;
    const unsigned mask = uocGroup ? 0x0FFF : 0xFFFF;
    const unsigned w0 = word(rng) & mask, w1 = word(rng) & mask, w2 = word(rng) & mask, w3 = word(rng) & mask;
    const char* series = type == 2 ? "SAA55XX" : (type == 4 ? "SAA56XX" : (type <= 5 ? "UOC" : "TDA11XXX"));
    g.text += "\"" + name + "\";\"" + series + "\";" + std::to_string(type) + ";131072;131072;16384;10;1;" +
              std::to_string(w0) + ";" + std::to_string(w1) + ";" + std::to_string(w2) + ";" +
              std::to_string(w3) + ";" + std::to_string(basis(rng)) + "\r\n";
    if (type == 6 && g.uoc3Match.words[8] == 0) {
      for (std::size_t k = 0; k < 4; ++k) {
        const unsigned w = k == 0 ? w0 : k == 1 ? w1 : k == 2 ? w2 : w3;
        g.uoc3Match.words[ChipSignature::kUoc3Group + k] = Swap(static_cast<std::uint16_t>(w));
      }
    }
    ++g.records;
  }
  return g;
}

const Generated& Table() {
  static const Generated g = MakeTable();
  return g;
}

void RunIdentify(benchmark::State& state, const ChipSignature& signature, FamilyMask expected) {
  const ChipDatabase db = ChipDatabase::View(std::span<const unsigned char>(
      reinterpret_cast<const unsigned char*>(Table().text.data()), Table().text.size()));
  SinkConsole console;
  ScanResult result;
  for (auto _ : state) {
    IdentifySignature(db, signature, kAllFamilies, true, true, console, &result);
    benchmark::DoNotOptimize(result);
  }
  if ((result.Families() & expected) != expected) state.SkipWithError("the generated record did not match");
  state.counters["table_bytes"] = static_cast<double>(Table().text.size());
  state.counters["records"] = static_cast<double>(Table().records);
}

// A chip in the table: pass 1 matches, pass 2 repeats it with the report.
void BM_IdentifySignatureMatch(benchmark::State& state) {
  RunIdentify(state, Table().uoc3Match, kFamilyUoc3);
}
BENCHMARK(BM_IdentifySignatureMatch)->Unit(benchmark::kMicrosecond);

// A chip not in the table: pass 2 runs partial and prints "No match found.".
void BM_IdentifySignatureNoMatch(benchmark::State& state) {
  ChipSignature s;
  s.words.fill(0x1357);
  RunIdentify(state, s, 0);
}
BENCHMARK(BM_IdentifySignatureNoMatch)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvane
