#pragma once
// korvane-cli --complete WHAT: the words a shell's completion offers, one a
// line, taken from the program itself so that a completion never lags
// behind a new command, option, family or chip record.

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::cli {

inline constexpr std::string_view kCompleteOption = "--complete";

// The list WHAT names, or nothing for a name no list has. "options" gives a
// line per option name: the name, and for an option with a value its value
// name and the list that completes the value ("file" for a file name, "-"
// for a value of the user's own), e.g. "--chip FAMILY families".
// "chips" (the record names, which need the chip tables) and "sim-options"
// are not among them: RunCompleteCommand gives those.
std::optional<std::string> CompletionWords(std::string_view what, const CLI::App& app);

// Whether RunCompleteCommand gives the list.
bool RunTimeCompletionList(std::string_view what);

// The lists there are, for the message about an unknown one.
std::string CompletionLists();

}  // namespace korvane::cli
