#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program_run.h"

namespace korvane::e2e {

std::filesystem::path FreshHome(const std::string& prefix) {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()) + "-" + name);
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  return home;
}

}  // namespace korvane::e2e
