/*
 * Changes CLI11's help so that options without a value show only their names and extra text
 * precedes the footer.
 */
#include "cli/help_format.h"

#include "core/text_table.h"

namespace korvane::cli {

std::string HelpFormatter::make_option_name(const CLI::Option* option, bool isPositional) const {
  // Positionals and options that take a value keep CLI11's own form; a flag named v and verbose
  // gives "-v,--verbose".
  if (isPositional || option->get_items_expected() != 0)
    return CLI::Formatter::make_option_name(option, isPositional);
  std::string names;
  for (const std::string& name : option->get_snames()) names += (names.empty() ? "-" : ",-") + name;
  for (const std::string& name : option->get_lnames()) names += (names.empty() ? "--" : ",--") + name;
  return names;
}

std::string HelpFormatter::make_footer(const CLI::App* app) const {
  return std::string(Text<22414>()) + std::string(Text<22415>()) + "\n" + CLI::Formatter::make_footer(app);
}

bool AsksForSimHelp(std::string_view programmer) { return programmer == "sim:help"; }

}  // namespace korvane::cli
