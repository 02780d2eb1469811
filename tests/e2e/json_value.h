#pragma once
// A small strict JSON reader, enough to check what korvane-cli --json prints.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::e2e {

struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = Kind::kNull;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> fields;

  const JsonValue& operator[](const std::string& name) const;
  bool Has(const std::string& name) const { return fields.count(name) != 0; }
};

// The value, or nothing when text is not exactly one JSON value (surrounding
// blanks aside).
std::optional<JsonValue> ParseJson(std::string_view text);

}  // namespace korvane::e2e
