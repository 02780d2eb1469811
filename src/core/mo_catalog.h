#pragma once
// A compiled gettext catalog (.mo) read from memory. The file is outside input:
// every offset and length is checked against the data before it is used, and a
// catalog that does not hold together is refused whole.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace korvane {

class MoCatalog {
 public:
  // Reads the catalog from bytes, or nothing when they are not a sound catalog
  // of UTF-8 texts. The catalog keeps its own copy of the bytes.
  static std::optional<MoCatalog> Parse(std::string_view bytes);

  // The translation of msgid in context, or nothing when the catalog has none.
  std::optional<std::string_view> Find(std::string_view context, std::string_view msgid) const;

  std::size_t size() const { return entries_.size(); }

  // The catalog's Language header field, e.g. "de"; empty when it has none.
  std::string_view language() const { return language_; }

 private:
  std::unique_ptr<std::string> bytes_;  // on the heap: entries_ points into it
  std::unordered_map<std::string_view, std::string_view> entries_;
  std::string_view language_;
};

}  // namespace korvane
