#pragma once
// The desktop program's few options: which programmer it drives and which
// chip table it reads. They take the same port names as korvane-cli.

#include <filesystem>
#include <optional>
#include <string>

namespace korvane::ui {

struct DesktopOptions {
  std::string programmer = "usb";
  std::optional<std::filesystem::path> chipdb;
  // --log FILE, or else the file KORVANE_LOG names, and what goes into it
  // besides the log: -v to -vvv as for korvane-cli.
  std::optional<std::filesystem::path> logFile;
  int verbosity = 0;
  bool help = false;
  bool version = false;
};

// Empty on success, otherwise the message for standard error. Options Qt
// takes for itself (-platform and the like) are left to Qt.
std::string ParseDesktopOptions(int argc, const char* const* argv, DesktopOptions& options);

}  // namespace korvane::ui
