/*
 * Reads the input format from a name's extension and derives the default output name, both from
 * the dot that FindExtensionDot reports.
 */
#include "ldrconv/ldrconv_names.h"

#include "common/name_rules.h"

namespace korvane {

namespace {

constexpr std::string_view kPromptSuffix = "_prompt.hex";

constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only text is lowered, so prefix must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (Lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

LeaderInputFormat DetectLeaderInputFormat(std::string_view input) {
  const std::size_t dot = tools::FindExtensionDot(input);
  // Without this exit, npos + 1 would wrap to 0 and the whole name would pass for an extension.
  if (dot == std::string_view::npos) return LeaderInputFormat::kUnknown;
  const std::string_view ext = input.substr(dot + 1);
  if (StartsWithNoCase(ext, "hex")) return LeaderInputFormat::kHex;
  if (StartsWithNoCase(ext, "bin")) return LeaderInputFormat::kBin;
  return LeaderInputFormat::kUnknown;
}

// "a.bin" gives "a_prompt.hex".
std::string DerivePromptName(std::string_view input) {
  const std::size_t dot = tools::FindExtensionDot(input);
  std::string name(input.substr(0, dot == std::string_view::npos ? input.size() : dot));
  name += kPromptSuffix;
  return name;
}

}  // namespace korvane
