#pragma once
// The little JSON the programs need: string literals for the history's lines
// and the terminal's --json objects, and a reader for lines written before.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// Text as a JSON string literal, quotes included. Bytes that are not valid
// UTF-8 become U+FFFD (as text, not an escape) and every other control byte a
// \u escape, so a line with an odd file name still parses, and a string read
// back and quoted again gives the same bytes.
std::string JsonQuote(std::string_view text);

struct JsonNode {
  enum class Kind : std::uint8_t { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool flag = false;
  double number = 0;
  std::string text;
  std::vector<JsonNode> items;
  // An object's members: names[i] is the name of values[i]. (A vector of
  // pairs would need the node complete where it is declared.)
  std::vector<std::string> names;
  std::vector<JsonNode> values;

  // The member of that name, or a null node.
  const JsonNode& operator[](std::string_view name) const;
};

// One whole value, blanks around it allowed; empty for anything else.
std::optional<JsonNode> ParseJson(std::string_view text);

}  // namespace korvane
