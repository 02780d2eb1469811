#include "text_table.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace korvane {

namespace {

using text_detail::ArgKind;

void Pad(std::string& out, std::size_t n, char c) { out.append(n, c); }

// Zeros go between prefix and body, so "-" and "5" in width 4 give "-005", while plain padding
// gives two spaces and "-5". left is tested first and overrides zero; a field longer than width is
// never cut.
void AppendField(std::string& out, std::string_view body, std::string_view prefix, std::size_t width,
                 bool left, bool zero) {
  const std::size_t len = prefix.size() + body.size();
  const std::size_t pad = width > len ? width - len : 0;
  if (left) {
    out.append(prefix);
    out.append(body);
    Pad(out, pad, ' ');
  } else if (zero) {
    out.append(prefix);
    Pad(out, pad, '0');
    out.append(body);
  } else {
    Pad(out, pad, ' ');
    out.append(prefix);
    out.append(body);
  }
}

// Fills buf from its end, because the lowest digit comes out first. The result points into buf,
// which must outlive it. The loop runs at least once, so 0 gives "0"; 24 places hold the 22 octal
// digits of the largest 64-bit value.
std::string_view Digits(std::uint64_t v, unsigned base, bool upper, std::array<char, 24>& buf) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::size_t i = buf.size();
  do {
    buf[--i] = set[v % base];
    v /= base;
  } while (v != 0);
  return {buf.data() + i, buf.size() - i};
}

std::atomic<const std::string_view*> gLocalized{nullptr};

}  // namespace

std::string_view text_detail::Localized(std::size_t index) {
  const std::string_view* texts = gLocalized.load(std::memory_order_acquire);
  return texts != nullptr ? texts[index] : kEntries[index].text;
}

void text_detail::SetLocalized(const std::string_view* texts) {
  gLocalized.store(texts, std::memory_order_release);
}

std::string_view Text(TextId id) {
  const std::size_t index = text_detail::IndexOf(static_cast<unsigned>(id));
  return index < text_detail::kEntryCount ? text_detail::Localized(index) : std::string_view{};
}

bool FormatInto(std::string& out, std::string_view fmt, std::initializer_list<TextArg> args) {
  // out is emptied before anything is read, so neither fmt nor a text argument may view its
  // storage.
  out.clear();
  out.reserve(fmt.size() + 16);
  const TextArg* arg = args.begin();
  std::size_t pos = 0;
  while (pos < fmt.size()) {
    const char ch = fmt[pos];
    if (ch != '%') {
      out.push_back(ch);
      ++pos;
      continue;
    }
    ++pos;
    if (pos < fmt.size() && fmt[pos] == '%') {
      out.push_back('%');
      ++pos;
      continue;
    }
    bool left = false;
    bool zero = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    for (; pos < fmt.size() && text_detail::IsFlag(fmt[pos]); ++pos) {
      switch (fmt[pos]) {
        case '-':
          left = true;
          break;
        case '0':
          zero = true;
          break;
        case '+':
          plus = true;
          break;
        case ' ':
          space = true;
          break;
        default:
          alt = true;
          break;
      }
    }
    std::size_t width = 0;
    for (; pos < fmt.size() && text_detail::IsDigit(fmt[pos]); ++pos)
      width = width * 10 + static_cast<std::size_t>(fmt[pos] - '0');
    bool hasPrecision = false;
    std::size_t precision = 0;
    if (pos < fmt.size() && fmt[pos] == '.') {
      hasPrecision = true;
      for (++pos; pos < fmt.size() && text_detail::IsDigit(fmt[pos]); ++pos) {
        precision = precision * 10 + static_cast<std::size_t>(fmt[pos] - '0');
      }
    }
    while (pos < fmt.size() && text_detail::IsLength(fmt[pos])) ++pos;
    // The format ended inside a conversion, or it has more conversions than arguments.
    if (pos >= fmt.size() || arg == args.end()) {
      out.clear();
      return false;
    }
    const char conv = fmt[pos++];
    const ArgKind want = text_detail::KindOf(conv);
    if (want == ArgKind::kInvalid || arg->kind != want) {
      out.clear();
      return false;
    }
    if (conv == 's') {
      std::string_view s = arg->text;
      if (hasPrecision && precision < s.size()) s = s.substr(0, precision);
      AppendField(out, s, {}, width, left, false);
    } else if (conv == 'c') {
      const char c = static_cast<char>(arg->number);
      AppendField(out, std::string_view(&c, 1), {}, width, left, false);
    } else {
      std::array<char, 24> buf{};
      std::string_view sign;
      std::uint64_t magnitude = 0;
      unsigned base = 10;
      if (conv == 'd' || conv == 'i') {
        if (arg->number < 0) {
          sign = "-";
          // Negating after adding 1 keeps the lowest 64-bit value from overflowing; -5 becomes 4,
          // then 5.
          magnitude = static_cast<std::uint64_t>(-(arg->number + 1)) + 1;
        } else {
          sign = plus ? "+" : (space ? " " : "");
          magnitude = static_cast<std::uint64_t>(arg->number);
        }
      } else {
        // Unsigned conversions see the argument as the 32-bit value a C caller would pass.
        magnitude = static_cast<std::uint32_t>(arg->number);
        base = conv == 'o' ? 8 : (conv == 'u' ? 10 : 16);
      }
      std::string body;
      // As in printf, zero with an explicit precision of 0 has no digits at all.
      if (!(hasPrecision && precision == 0 && magnitude == 0)) {
        body = std::string(Digits(magnitude, base, conv == 'X', buf));
      }
      if (hasPrecision && body.size() < precision) body.insert(0, precision - body.size(), '0');
      std::string_view prefix = sign;
      // The marker joins the prefix, not the body, so zeros follow it: 255 under %#06x gives
      // 0x00ff.
      if (alt && magnitude != 0 && base == 16) prefix = conv == 'X' ? "0X" : "0x";
      if (alt && base == 8 && (body.empty() || body[0] != '0')) body.insert(0, 1, '0');
      // A precision switches zero padding off: 7 under %05.3d gives two spaces and 007.
      AppendField(out, body, prefix, width, left, zero && !hasPrecision);
    }
    ++arg;
  }
  // Leftover arguments are a mismatch too, so the finished text is dropped.
  if (arg != args.end()) {
    out.clear();
    return false;
  }
  return true;
}

std::string FormatText(TextId id, std::initializer_list<TextArg> args) {
  std::string out;
  if (!TextExists(static_cast<unsigned>(id))) return out;
  FormatInto(out, Text(id), args);
  return out;
}

}  // namespace korvane
