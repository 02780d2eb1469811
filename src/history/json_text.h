#pragma once
// The little JSON the history needs: string literals to write its lines, and
// a reader for lines it wrote before.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// Text as a JSON string literal, quotes included; bytes that are not valid
// UTF-8 become U+FFFD, so a line with an odd file name still parses.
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
