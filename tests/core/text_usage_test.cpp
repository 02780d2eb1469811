// Every text id the programs name must be in the table, and every call that
// fills a format must pass as many arguments as the format has conversions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/text_table.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> ProgramSources() {
  std::vector<fs::path> files;
  for (const char* top : {"src", "tools"}) {
    const fs::path root = fs::path(KORVANE_SOURCE_DIR) / top;
    if (!fs::exists(root)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      const auto ext = e.path().extension();
      if (e.is_regular_file() && (ext == ".cpp" || ext == ".h")) files.push_back(e.path());
    }
  }
  return files;
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Counts the top-level arguments of the call whose '(' is at open.
int CountArguments(const std::string& src, std::size_t open) {
  int depth = 0;
  int commas = 0;
  bool any = false;
  for (std::size_t i = open; i < src.size(); ++i) {
    const char c = src[i];
    if (c == '"' || c == '\'') {  // skip literals, which may hold commas and brackets
      for (++i; i < src.size() && src[i] != c; ++i) {
        if (src[i] == '\\') ++i;
      }
      any = true;
      continue;
    }
    if (c == '(' || c == '{' || c == '[') {
      ++depth;
      if (depth > 1) any = true;
    } else if (c == ')' || c == '}' || c == ']') {
      if (--depth == 0) return any ? commas + 1 : 0;
    } else if (c == ',' && depth == 1) {
      ++commas;
    } else if (depth >= 1 && c != ' ' && c != '\n' && c != '\t') {
      any = true;
    }
  }
  return -1;
}

TEST(TextUsage, EveryReferencedIdExistsAndEveryFormatGetsItsArguments) {
  const std::regex ref(R"((FormatText|Text)\s*<\s*(\d+)\s*>|TextId\s*\{\s*(\d+)\s*\})");
  int references = 0;
  for (const fs::path& file : ProgramSources()) {
    const std::string src = Slurp(file);
    for (std::sregex_iterator it(src.begin(), src.end(), ref), end; it != end; ++it) {
      const std::smatch& m = *it;
      const unsigned id = static_cast<unsigned>(std::stoul(m[2].matched ? m[2].str() : m[3].str()));
      ++references;
      ASSERT_TRUE(TextExists(id)) << file << ": text " << id << " is not in texts.def";
      if (m[1] == "FormatText") {
        const std::size_t open = static_cast<std::size_t>(m.position(0) + m.length(0));
        if (open >= src.size() || src[open] != '(') continue;  // the declaration, not a call
        const int args = CountArguments(src, open);
        const auto want = static_cast<int>(text_detail::ConversionCount(Text(TextId(id))));
        EXPECT_EQ(args, want) << file << ": FormatText<" << id << "> takes " << want << " arguments";
      }
    }
  }
  EXPECT_GT(references, 0) << "the scan found no text references at all; is the source path right?";
}

}  // namespace
}  // namespace korvane
