#include "mo_catalog.h"

#include <cstdint>

namespace korvane {

namespace {

constexpr std::uint32_t kMagic = 0x950412deU;
constexpr std::uint32_t kMagicSwapped = 0xde120495U;
constexpr std::size_t kHeaderSize = 28;

class Reader {
 public:
  Reader(std::string_view bytes, bool swapped) : bytes_(bytes), swapped_(swapped) {}

  std::optional<std::uint32_t> Word(std::uint64_t at) const {
    if (at > bytes_.size() || bytes_.size() - at < 4) return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const std::size_t index =
          swapped_ ? static_cast<std::size_t>(at) + i : static_cast<std::size_t>(at) + 3 - i;
      v = (v << 8) | static_cast<std::uint8_t>(bytes_[index]);
    }
    return v;
  }

  // The string the table entry at `at` describes; it must end with a NUL inside the data.
  std::optional<std::string_view> String(std::uint64_t at) const {
    const auto length = Word(at);
    const auto offset = Word(at + 4);
    if (!length || !offset) return std::nullopt;
    const std::uint64_t end = std::uint64_t{*offset} + *length;
    if (end >= bytes_.size() || bytes_[static_cast<std::size_t>(end)] != '\0') return std::nullopt;
    return bytes_.substr(*offset, *length);
  }

 private:
  std::string_view bytes_;
  bool swapped_;
};

// The value of a header field ("Language: de\n"), empty when the header has none.
std::string_view HeaderField(std::string_view header, std::string_view name) {
  std::size_t pos = 0;
  while (pos < header.size()) {
    std::size_t end = header.find('\n', pos);
    if (end == std::string_view::npos) end = header.size();
    std::string_view line = header.substr(pos, end - pos);
    if (line.size() > name.size() && line.substr(0, name.size()) == name && line[name.size()] == ':') {
      line.remove_prefix(name.size() + 1);
      while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
      return line;
    }
    pos = end + 1;
  }
  return {};
}

bool IsUtf8Charset(std::string_view contentType) {
  const std::size_t at = contentType.find("charset=");
  if (at == std::string_view::npos) return true;
  std::string charset(contentType.substr(at + 8));
  for (char& c : charset) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return charset == "UTF-8" || charset == "ASCII" || charset == "US-ASCII";
}

}  // namespace

std::optional<MoCatalog> MoCatalog::Parse(std::string_view bytes) {
  if (bytes.size() < kHeaderSize) return std::nullopt;
  const Reader probe(bytes, false);
  const std::uint32_t magic = *probe.Word(0);
  if (magic != kMagic && magic != kMagicSwapped) return std::nullopt;

  MoCatalog catalog;
  catalog.bytes_ = std::make_unique<std::string>(bytes);
  const std::string_view data = *catalog.bytes_;
  const Reader reader(data, magic == kMagicSwapped);
  const std::uint32_t revision = *reader.Word(4);
  if ((revision >> 16) > 1) return std::nullopt;
  const std::uint32_t count = *reader.Word(8);
  const std::uint32_t originals = *reader.Word(12);
  const std::uint32_t translations = *reader.Word(16);
  // Each string takes at least its two table entries and a NUL: a count larger than
  // the data allows is a damaged file, not a reason to reserve memory.
  if (count > data.size() / 8) return std::nullopt;

  catalog.entries_.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto original = reader.String(std::uint64_t{originals} + std::uint64_t{i} * 8);
    const auto translation = reader.String(std::uint64_t{translations} + std::uint64_t{i} * 8);
    if (!original || !translation) return std::nullopt;
    // Plural forms follow the first after a NUL; the texts here have none.
    std::string_view text = translation->substr(0, translation->find('\0'));
    std::string_view key = original->substr(0, original->find('\0'));
    if (key.empty()) {
      if (!IsUtf8Charset(HeaderField(text, "Content-Type"))) return std::nullopt;
      catalog.language_ = HeaderField(text, "Language");
      continue;
    }
    catalog.entries_.emplace(key, text);
  }
  return catalog;
}

std::optional<std::string_view> MoCatalog::Find(std::string_view context, std::string_view msgid) const {
  std::string key;
  key.reserve(context.size() + 1 + msgid.size());
  key.append(context);
  key.push_back('\x04');
  key.append(msgid);
  const auto it = entries_.find(key);
  if (it == entries_.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

}  // namespace korvane
