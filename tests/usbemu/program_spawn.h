#pragma once
// Starts korvane-cli as a user would, with this process's environment (and so
// the emulated bus) plus a settings and lock folder of the test's own.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace korvane::usbemu {

struct ProgramResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

struct RunOptions {
  // Run as this user and group when not -1 (only a root bed can), for the
  // checks that root would pass by.
  uid_t uid = static_cast<uid_t>(-1);
  gid_t gid = static_cast<gid_t>(-1);
};

ProgramResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::filesystem::path& home, const RunOptions& options = {});

}  // namespace korvane::usbemu
