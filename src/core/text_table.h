#pragma once
// The numbered text table. Every operator text lives in texts.def; code names a
// text by its id only. Literal ids go through Text<Id>() / FormatText<Id>(...),
// which reject an unknown id or mismatched arguments at compile time.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace korvane {

enum class TextId : std::uint16_t {};

struct TextEntry {
  unsigned id;
  std::string_view text;
};

namespace text_detail {

inline constexpr TextEntry kEntries[] = {
#define KV_TEXT(id, literal) {id, std::string_view{literal, sizeof(literal) - 1}},
#include "texts.def"
#undef KV_TEXT
};

inline constexpr std::size_t kEntryCount = sizeof(kEntries) / sizeof(kEntries[0]);

constexpr bool IdsAscending() {
  for (std::size_t i = 1; i < kEntryCount; ++i) {
    if (kEntries[i - 1].id >= kEntries[i].id) return false;
  }
  return true;
}
static_assert(IdsAscending(), "texts.def must list each id once, in ascending order");

// The index of id in kEntries, or kEntryCount when the table does not hold it.
// An index and not a pointer: GCC's AddressSanitizer builds cannot compare the
// address of a table entry in a constant expression.
constexpr std::size_t IndexOf(unsigned id) {
  std::size_t lo = 0;
  std::size_t hi = kEntryCount;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (kEntries[mid].id == id) return mid;
    if (kEntries[mid].id < id) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return kEntryCount;
}

enum class ArgKind : std::uint8_t { kInteger, kString, kInvalid };

// Walks printf-style conversions. Returns the kind of the index-th conversion,
// or kInvalid past the end; count receives the number of conversions.
struct Conversion {
  ArgKind kind;
  std::size_t end;  // index just past the conversion character
  bool found;
};

constexpr bool IsFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsLength(char c) {
  return c == 'h' || c == 'l' || c == 'L' || c == 'j' || c == 'z' || c == 't';
}

constexpr ArgKind KindOf(char conv) {
  switch (conv) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o':
    case 'c':
      return ArgKind::kInteger;
    case 's':
      return ArgKind::kString;
    default:
      return ArgKind::kInvalid;
  }
}

// Finds the next conversion at or after pos; "%%" is a literal percent sign.
constexpr Conversion NextConversion(std::string_view fmt, std::size_t pos) {
  while (pos < fmt.size()) {
    if (fmt[pos] != '%') {
      ++pos;
      continue;
    }
    ++pos;
    if (pos < fmt.size() && fmt[pos] == '%') {
      ++pos;
      continue;
    }
    while (pos < fmt.size() && IsFlag(fmt[pos])) ++pos;
    while (pos < fmt.size() && IsDigit(fmt[pos])) ++pos;
    if (pos < fmt.size() && fmt[pos] == '.') {
      ++pos;
      while (pos < fmt.size() && IsDigit(fmt[pos])) ++pos;
    }
    while (pos < fmt.size() && IsLength(fmt[pos])) ++pos;
    if (pos >= fmt.size()) return {ArgKind::kInvalid, pos, true};
    return {KindOf(fmt[pos]), pos + 1, true};
  }
  return {ArgKind::kInvalid, pos, false};
}

constexpr std::size_t ConversionCount(std::string_view fmt) {
  std::size_t n = 0;
  for (Conversion c = NextConversion(fmt, 0); c.found; c = NextConversion(fmt, c.end)) ++n;
  return n;
}

template <class T>
constexpr ArgKind KindOfArg() {
  using U = std::remove_cvref_t<T>;
  if constexpr ((std::is_integral_v<U> && !std::is_same_v<U, bool>) || std::is_enum_v<U>) {
    return ArgKind::kInteger;
  } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
    return ArgKind::kString;
  } else {
    return ArgKind::kInvalid;
  }
}

// True when the conversions of fmt take exactly the given argument kinds.
constexpr bool Matches(std::string_view fmt, std::initializer_list<ArgKind> kinds) {
  std::size_t pos = 0;
  for (ArgKind want : kinds) {
    const Conversion c = NextConversion(fmt, pos);
    if (!c.found || c.kind == ArgKind::kInvalid || c.kind != want) return false;
    pos = c.end;
  }
  return !NextConversion(fmt, pos).found;
}

// True when translated takes the conversions of english: the same conversion
// characters (%d and %i alike) in the same order and number. Flags, width and
// precision may differ.
constexpr bool SameConversions(std::string_view english, std::string_view translated) {
  const auto normal = [](std::string_view fmt, const Conversion& c) {
    const char conv = fmt[c.end - 1];
    return conv == 'i' ? 'd' : conv;
  };
  Conversion a = NextConversion(english, 0);
  Conversion b = NextConversion(translated, 0);
  for (; a.found && b.found; a = NextConversion(english, a.end), b = NextConversion(translated, b.end)) {
    if (a.kind == ArgKind::kInvalid || b.kind == ArgKind::kInvalid) return false;
    if (normal(english, a) != normal(translated, b)) return false;
  }
  return !a.found && !b.found;
}

// The text at index of kEntries in the operator's language: the English one
// until a catalog is in use.
std::string_view Localized(std::size_t index);

// Puts a table of kEntryCount texts, by index, in place of the English ones;
// nullptr goes back to English. The table must outlive every later lookup.
void SetLocalized(const std::string_view* texts);

}  // namespace text_detail

// One filled-in argument of a format: a number or a piece of text.
struct TextArg {
  text_detail::ArgKind kind;
  std::int64_t number;
  std::string_view text;

  template <class T>
  requires(text_detail::KindOfArg<T>() == text_detail::ArgKind::kInteger) constexpr TextArg(
      T v)  // NOLINT(google-explicit-constructor): built from call arguments
      : kind(text_detail::ArgKind::kInteger), number(static_cast<std::int64_t>(v)) {}

  template <class T>
  requires(text_detail::KindOfArg<T>() == text_detail::ArgKind::kString) constexpr TextArg(
      const T& v)  // NOLINT(google-explicit-constructor)
      : kind(text_detail::ArgKind::kString), number(0), text(std::string_view(v)) {}
};

constexpr bool TextExists(unsigned id) { return text_detail::IndexOf(id) < text_detail::kEntryCount; }

// The text of a runtime id; empty for an id the table does not hold.
std::string_view Text(TextId id);

// Fills fmt's conversions with args (printf rules for flags, width, precision;
// %u, %d, %x, %X, %c, %s). Returns false, leaving out empty, when the
// arguments do not fit the conversions.
bool FormatInto(std::string& out, std::string_view fmt, std::initializer_list<TextArg> args);

// Fills the format of a runtime id; empty on an unknown id or mismatched arguments.
std::string FormatText(TextId id, std::initializer_list<TextArg> args);

// The English text whatever the operator's language: for what scripts read
// (--json values), which never changes with the language.
template <unsigned Id>
constexpr std::string_view EnglishText() {
  static_assert(TextExists(Id), "text id missing from texts.def");
  constexpr std::string_view text = text_detail::kEntries[text_detail::IndexOf(Id)].text;
  static_assert(text_detail::ConversionCount(text) == 0, "this text is a format");
  return text;
}

// The text in the operator's language (see translation.h); English by default.
template <unsigned Id>
std::string_view Text() {
  static_assert(TextExists(Id), "text id missing from texts.def");
  constexpr std::size_t index = text_detail::IndexOf(Id);
  static_assert(text_detail::ConversionCount(text_detail::kEntries[index].text) == 0,
                "this text is a format: use FormatText<Id>(...)");
  return text_detail::Localized(index);
}

template <unsigned Id, class... Args>
std::string FormatText(const Args&... args) {
  static_assert(TextExists(Id), "text id missing from texts.def");
  constexpr std::size_t index = text_detail::IndexOf(Id);
  static_assert(text_detail::Matches(text_detail::kEntries[index].text, {text_detail::KindOfArg<Args>()...}),
                "arguments do not match the conversions of this text");
  std::string out;
  FormatInto(out, text_detail::Localized(index), {TextArg(args)...});
  return out;
}

}  // namespace korvane
