#include "translation.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "core/input_file.h"
#include "core/mo_catalog.h"
#include "core/text_table.h"

#ifndef KORVANE_LOCALEDIR
#define KORVANE_LOCALEDIR "/usr/share/locale"
#endif

namespace korvane {

namespace {

// A catalog larger than this is not ours; ours is a few hundred KiB.
constexpr std::size_t kMaxCatalogBytes = 8U << 20U;

// One installed set of texts. Every set stays alive to the end of the process, so
// a text handed out before a later switch of language never dangles.
struct TextSet {
  std::deque<std::string> storage;
  std::vector<std::string_view> texts;
};

std::mutex gSetsMutex;
std::deque<TextSet> gSets;

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "de_DE.UTF-8@euro" -> {"de_DE", "de"}; nothing for a name that is not a locale's
// (a path, say: the name becomes part of a file name).
std::vector<std::string> Candidates(std::string_view name) {
  std::vector<std::string> out;
  const std::size_t cut = name.find_first_of(".@");
  if (cut != std::string_view::npos) name = name.substr(0, cut);
  std::size_t letters = 0;
  while (letters < name.size() && IsAsciiLetter(name[letters])) ++letters;
  if (letters < 2 || letters > 3) return out;
  const std::string_view language = name.substr(0, letters);
  if (letters < name.size()) {
    const std::string_view territory = name.substr(letters);
    if (territory.size() < 2 || territory.size() > 4 || territory[0] != '_') return out;
    for (char c : territory.substr(1)) {
      if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9')) return out;
    }
    out.emplace_back(name);
  }
  out.emplace_back(language);
  return out;
}

std::string ToSeparators(std::string_view english) {
  std::string key(english);
  for (char& c : key) {
    if (c == '\0') c = '|';
  }
  return key;
}

std::string FromSeparators(std::string_view translated) {
  std::string text(translated);
  for (char& c : text) {
    if (c == '|') c = '\0';
  }
  return text;
}

// The catalog's bytes; present says whether a file of that name is there at all.
std::optional<std::string> ReadCatalogFile(const std::string& path, bool& present) {
  std::string bytes;
  const InputReadResult read = ReadInputFile(path, kMaxCatalogBytes, bytes);
  present = read.status != InputRead::kMissing;
  if (read.status != InputRead::kOk) return std::nullopt;
  return bytes;
}

void Note(const std::string& line) { std::fputs(line.c_str(), stderr); }

}  // namespace

std::vector<std::string> CatalogLanguages(const std::function<const char*(const char*)>& getenv) {
  const auto value = [&](const char* name) -> std::string_view {
    const char* v = getenv(name);
    return v != nullptr ? std::string_view(v) : std::string_view{};
  };
  std::string_view locale = value("LC_ALL");
  if (locale.empty()) locale = value("LC_MESSAGES");
  if (locale.empty()) locale = value("LANG");
  if (locale.empty() || locale == "C" || locale == "POSIX") return {};

  std::string_view list = value("LANGUAGE");
  if (list.empty()) list = locale;
  std::vector<std::string> out;
  while (!list.empty()) {
    const std::size_t colon = list.find(':');
    const std::string_view item = list.substr(0, colon);
    list = colon == std::string_view::npos ? std::string_view{} : list.substr(colon + 1);
    const std::vector<std::string> names = Candidates(item);
    // English is the texts' own language: no catalog, and nothing after it counts.
    if (!names.empty() && names.back() == "en") break;
    out.insert(out.end(), names.begin(), names.end());
  }
  return out;
}

std::vector<unsigned> UseCatalog(const MoCatalog& catalog) {
  std::vector<unsigned> refused;
  std::lock_guard<std::mutex> lock(gSetsMutex);
  TextSet& set = gSets.emplace_back();
  set.texts.reserve(text_detail::kEntryCount);
  for (const TextEntry& entry : text_detail::kEntries) {
    const bool separated = entry.text.find('\0') != std::string_view::npos;
    const std::string id = std::to_string(entry.id);
    const auto found = separated ? catalog.Find(id, ToSeparators(entry.text)) : catalog.Find(id, entry.text);
    if (!found) {
      set.texts.push_back(entry.text);
      continue;
    }
    if (!text_detail::SameConversions(entry.text, *found)) {
      refused.push_back(entry.id);
      set.texts.push_back(entry.text);
      continue;
    }
    set.texts.emplace_back(separated ? set.storage.emplace_back(FromSeparators(*found))
                                     : set.storage.emplace_back(*found));
  }
  text_detail::SetLocalized(set.texts.data());
  return refused;
}

void UseEnglish() { text_detail::SetLocalized(nullptr); }

std::string UseOperatorLanguage(std::string_view program) {
  const std::vector<std::string> languages =
      CatalogLanguages([](const char* name) { return std::getenv(name); });
  if (languages.empty()) return {};
  const char* dirValue = std::getenv("KORVANE_LOCALEDIR");
  const std::string dir = dirValue != nullptr && *dirValue != '\0' ? dirValue : KORVANE_LOCALEDIR;
  for (const std::string& language : languages) {
    std::string path = dir;
    path.append("/").append(language).append("/LC_MESSAGES/korvane.mo");
    bool present = false;
    const std::optional<std::string> bytes = ReadCatalogFile(path, present);
    if (!present) continue;
    const std::optional<MoCatalog> catalog = bytes ? MoCatalog::Parse(*bytes) : std::nullopt;
    if (!catalog) {
      Note(FormatText<23691>(program, path));
      return {};
    }
    for (const unsigned id : UseCatalog(*catalog)) Note(FormatText<23690>(program, id, path));
    return language;
  }
  return {};
}

}  // namespace korvane
