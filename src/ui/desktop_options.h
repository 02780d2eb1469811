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
  bool help = false;
  bool version = false;
};

// Empty on success, otherwise the message for standard error. Options Qt
// takes for itself (-platform and the like) are left to Qt.
std::string ParseDesktopOptions(int argc, const char* const* argv, DesktopOptions& options);

}  // namespace korvane::ui
