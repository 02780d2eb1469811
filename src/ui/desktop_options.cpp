/*
 * Reads the command line into DesktopOptions and stops at the first argument it refuses, returning
 * the message. Arguments with a single dash that it does not know are passed over for Qt, and
 * KORVANE_LOG is consulted only after the loop, so --log wins over it.
 */
#include "ui/desktop_options.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "core/text_table.h"

namespace korvane::ui {

namespace {

// Qt's own options that take a value; they are passed through untouched.
bool QtOptionWithValue(std::string_view arg) {
  // The names must match whole: the value that follows has no dash and would otherwise be refused
  // as an unknown argument.
  for (const std::string_view known : {"-platform", "-display", "-style", "-stylesheet", "-qwindowgeometry",
                                       "-qwindowtitle", "-qwindowicon", "-platformpluginpath", "-plugin"}) {
    if (arg == known) return true;
  }
  return false;
}

}  // namespace

std::string ParseDesktopOptions(int argc, const char* const* argv, DesktopOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Accepts both "--log=x" and "--log x". The second form moves i on, so the loop does not see
    // the value again, and it takes the next argument even if that starts with a dash.
    const auto value = [&](std::string_view name, std::string& out) -> std::string {
      if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
        out = std::string(arg.substr(name.size() + 1));
        return {};
      }
      if (i + 1 >= argc) return FormatText<23064>(std::string(name));
      out = argv[++i];
      return {};
    };
    std::string text;
    if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--programmer" || arg.starts_with("--programmer=")) {
      if (std::string error = value("--programmer", options.programmer); !error.empty()) return error;
    } else if (arg == "--chipdb" || arg.starts_with("--chipdb=")) {
      if (std::string error = value("--chipdb", text); !error.empty()) return error;
      options.chipdb = std::filesystem::path(text);
    } else if (arg == "-v" || arg == "-vv" || arg == "-vvv" || arg == "--verbose") {
      // Repeats add up and stop at 3: "-vv" adds 2, so "-vv -vv" gives 3, not 4.
      options.verbosity =
          std::min(options.verbosity + static_cast<int>(arg == "--verbose" ? 1 : arg.size() - 1), 3);
    } else if (arg == "--log" || arg.starts_with("--log=")) {
      if (std::string error = value("--log", text); !error.empty()) return error;
      options.logFile = std::filesystem::path(text);
    } else if (QtOptionWithValue(arg)) {
      ++i;
    } else if (arg.starts_with("--") || !arg.starts_with("-")) {
      return FormatText<23063>(std::string(arg));
    }
  }
  if (!options.logFile) {
    const char* named = std::getenv("KORVANE_LOG");
    // An empty variable counts as not set.
    if (named != nullptr && named[0] != '\0') options.logFile = std::filesystem::path(named);
  }
  return {};
}

}  // namespace korvane::ui
