/*
 * Turns a JSON text into a tree of JsonValue by recursive descent. ParseJson sets a Reader on the
 * text; Value picks the method from the first character that is not blank, and Array and Object
 * call Value again for what they hold. All of them move one shared position forward, and a false
 * from any of them is passed up until ParseJson returns nothing.
 */
#include "json_value.h"

#include <cstdlib>

namespace korvane::e2e {

namespace {

// Keeps a view, so the text must outlive the reader. After a false, the position and the value are
// left half done and must not be used.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Expects a freshly made value: null and false rely on the defaults already in it.
  bool Value(JsonValue& out) {
    Blanks();
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_];
    if (c == '{') return Object(out);
    if (c == '[') return Array(out);
    if (c == '"') {
      out.kind = JsonValue::Kind::kString;
      return String(out.text);
    }
    if (Word("true")) {
      out.kind = JsonValue::Kind::kBool;
      out.boolean = true;
      return true;
    }
    if (Word("false")) {
      out.kind = JsonValue::Kind::kBool;
      return true;
    }
    if (Word("null")) return true;
    return Number(out);
  }

  bool AtEnd() {
    Blanks();
    return pos_ == text_.size();
  }

 private:
  void Blanks() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\n' || text_[pos_] == '\t' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }
  // Moves on only when the word matches. What follows is not looked at here: in "truex" the x is
  // refused later, by AtEnd or by the check for a separator.
  bool Word(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  bool Number(JsonValue& out) {
    const std::size_t start = pos_;
    while (pos_ < text_.size() &&
           std::string_view("+-0123456789.eE").find(text_[pos_]) != std::string_view::npos) {
      ++pos_;
    }
    if (pos_ == start) return false;
    // strtod needs a terminating zero, which a view does not promise, hence the copy.
    const std::string digits(text_.substr(start, pos_ - start));
    char* end = nullptr;
    out.number = std::strtod(digits.c_str(), &end);
    out.kind = JsonValue::Kind::kNumber;
    // The whole run of characters must be one number: "1-2" is collected in full, but strtod stops
    // after the 1, so it fails.
    return end == digits.c_str() + digits.size();
  }
  // Starts on the opening quote and ends just past the closing one; used for values and for field
  // names.
  bool String(std::string& out) {
    ++pos_;  // the opening quote
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return true;
      // JSON wants control characters escaped. Without the cast, UTF-8 bytes from 0x80 up could be
      // negative and be refused as well.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (pos_ >= text_.size()) return false;
      const char e = text_[pos_++];
      switch (e) {
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case '/':
          out.push_back('/');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'u': {
          if (pos_ + 4 > text_.size()) return false;
          const unsigned code =
              static_cast<unsigned>(std::strtoul(std::string(text_.substr(pos_, 4)).c_str(), nullptr, 16));
          pos_ += 4;
          // Enough for the checks: code points below 0x800.
          if (code < 0x80) {
            out.push_back(static_cast<char>(code));
          } else if (code < 0x800) {
            // Two-byte UTF-8: 0xE9 gives 0xC0 | 3 = 0xC3 and then 0x80 | 0x29 = 0xA9.
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
          } else {
            // Higher code points become U+FFFD; a surrogate pair gives two of them, one for each
            // half.
            out += "\xEF\xBF\xBD";
          }
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }
  bool Array(JsonValue& out) {
    out.kind = JsonValue::Kind::kArray;
    ++pos_;
    Blanks();
    // The empty array is handled before the loop, since the loop demands a value each time; that
    // is also why "[1,]" fails.
    if (pos_ < text_.size() && text_[pos_] == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      JsonValue item;
      if (!Value(item)) return false;
      out.items.push_back(std::move(item));
      Blanks();
      if (pos_ >= text_.size()) return false;
      if (text_[pos_] == ']') {
        ++pos_;
        return true;
      }
      if (text_[pos_++] != ',') return false;
    }
  }
  bool Object(JsonValue& out) {
    out.kind = JsonValue::Kind::kObject;
    ++pos_;
    Blanks();
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      Blanks();
      std::string name;
      if (pos_ >= text_.size() || text_[pos_] != '"' || !String(name)) return false;
      Blanks();
      if (pos_ >= text_.size() || text_[pos_++] != ':') return false;
      JsonValue value;
      if (!Value(value)) return false;
      if (!out.fields.emplace(std::move(name), std::move(value)).second) return false;  // no duplicate keys
      Blanks();
      if (pos_ >= text_.size()) return false;
      if (text_[pos_] == '}') {
        ++pos_;
        return true;
      }
      if (text_[pos_++] != ',') return false;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

const JsonValue& JsonValue::operator[](const std::string& name) const {
  // One shared null value stands for every missing field, so a chain like summary["a"]["b"] needs
  // no checks on the way. Has tells a missing field from a null one.
  static const JsonValue kMissing;
  const auto it = fields.find(name);
  return it == fields.end() ? kMissing : it->second;
}

std::optional<JsonValue> ParseJson(std::string_view text) {
  Reader reader(text);
  JsonValue value;
  // Anything but blanks after the value fails, so "{} {}" gives nothing.
  if (!reader.Value(value) || !reader.AtEnd()) return std::nullopt;
  return value;
}

}  // namespace korvane::e2e
