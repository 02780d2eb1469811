#include "cli/completion_words.h"

#include <array>
#include <utility>

#include "cli/answer_policy.h"
#include "settings/chip_presets.h"

namespace korvane::cli {

namespace {

// The list that completes an option's value, where it is not a file.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kValueLists{{
    {"--chip", "families"},
    {"--code-size", "code-sizes"},
    {"--char-size", "char-sizes"},
    {"--area", "areas"},
    {"--format", "formats"},
    {"--scan", "scan"},
    {"--master-rate", "rates"},
    {"--programmer", "programmers"},
    {"--accept", "accept"},
}};

constexpr std::array<std::string_view, 14> kLists{
    "options", "commands", "families", "code-sizes",  "char-sizes",  "areas", "formats",
    "scan",    "rates",    "accept",   "programmers", "sim-options", "chips", "chips-words",
};

std::string_view ValueList(const std::string& name, const std::string& valueName) {
  for (const auto& [option, list] : kValueLists) {
    if (option == name) return list;
  }
  return valueName == "FILE" ? "file" : "-";
}

template <typename Entries>
std::string Lines(const Entries& entries) {
  std::string out;
  for (const auto& entry : entries) out += std::string(entry.cliName) + "\n";
  return out;
}

std::string Lines(std::initializer_list<std::string_view> words) {
  std::string out;
  for (const std::string_view word : words) out += std::string(word) + "\n";
  return out;
}

std::string OptionLines(const CLI::App& app) {
  std::string out;
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_positional()) continue;
    const bool takesValue = option->get_items_expected() != 0;
    for (const std::string& name : option->get_snames()) out += "-" + name + "\n";
    for (const std::string& name : option->get_lnames()) {
      const std::string longName = "--" + name;
      if (!takesValue) {
        out += longName + "\n";
        continue;
      }
      // Without the check's own part: "FORMAT:{hex,bin}" is FORMAT.
      const std::string typeName = option->get_type_name();
      const std::string valueName = typeName.substr(0, typeName.find(':'));
      out.append(longName).append(" ").append(valueName).append(" ");
      out.append(ValueList(longName, valueName)).append("\n");
    }
  }
  return out;
}

std::string CommandLines(const CLI::App& app) {
  // The command positional's check lists the names; ask the parser instead of a second table.
  const CLI::Option* command = app.get_option("command");
  std::string names = command->get_type_name();  // COMMAND:{sign,read,...}
  const std::size_t open = names.find('{');
  const std::size_t close = names.find('}', open);
  if (open == std::string::npos || close == std::string::npos) return {};
  std::string out;
  for (std::size_t at = open + 1; at < close;) {
    const std::size_t comma = std::min(names.find(',', at), close);
    out += names.substr(at, comma - at) + "\n";
    at = comma + 1;
  }
  return out;
}

std::string AcceptLines() {
  // AcceptWords() is the message's "overwrite, size, ..." form.
  std::string out;
  const std::string words = AcceptWords();
  for (std::size_t at = 0; at < words.size();) {
    const std::size_t comma = std::min(words.find(',', at), words.size());
    out += words.substr(at, comma - at) + "\n";
    at = words.find_first_not_of(", ", comma);
    if (at == std::string::npos) break;
  }
  return out;
}

}  // namespace

std::optional<std::string> CompletionWords(std::string_view what, const CLI::App& app) {
  if (what == "options") return OptionLines(app);
  if (what == "commands") return CommandLines(app);
  if (what == "families") return Lines(ChipTypes());
  if (what == "code-sizes") return Lines(CodeSizes());
  if (what == "char-sizes") return Lines(CharSizes());
  if (what == "areas") return Lines(Areas());
  if (what == "rates") return Lines(MasterRates());
  if (what == "scan") return Lines(ScanGroups()) + "all\n";
  if (what == "formats") return Lines({"hex", "bin"});
  if (what == "accept") return AcceptLines();
  if (what == "programmers") return Lines({"usb", "usb:", "sim", "sim:", "sim:help"});
  // The first word after "chips": a record name (the list shows it) or a subcommand.
  if (what == "chips-words") return Lines({"add", "export", "import"});
  return std::nullopt;
}

bool RunTimeCompletionList(std::string_view what) { return what == "chips" || what == "sim-options"; }

std::string CompletionLists() {
  std::string out;
  for (const std::string_view list : kLists) out += (out.empty() ? "" : ", ") + std::string(list);
  return out;
}

}  // namespace korvane::cli
