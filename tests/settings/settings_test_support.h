#pragma once
// Environment overrides and whole-file byte I/O for the store tests; scratch
// folders, the file-size cap and the permission probe are the image tests' own.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../image/test_support.h"

namespace korvane::test {

// Sets (or, with nullopt, unsets) a variable and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

}  // namespace korvane::test
