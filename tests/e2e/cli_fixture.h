/*
 * Gives each test a folder under the system's temporary directory, with the process id and test
 * name in its path, and runs the program against it. Tests put input there with Store and Path,
 * call Run or Start, then check the files with Bytes and the JSON output with Summary. All of this
 * rests on home_, which SetUp fills and TearDown deletes.
 */
#pragma once
// The ground of the whole-program tests: a home folder of the test's own
// (settings, locks, files), the program run in it, and the JSON summary.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "json_value.h"
#include "program_run.h"

namespace korvane::e2e {

// A file that can't be opened gives an empty vector, not an error, so check the size before
// indexing.
inline std::vector<unsigned char> Bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void Store(const std::filesystem::path& file, const std::vector<unsigned char>& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class CliRun : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() /
            ("korvane-e2e-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    for (char& c : name_ = home_.filename().string()) {
      if (c == '/') c = '_';
    }
    home_ = home_.parent_path() / name_;
    // Clears what an earlier process with the same id may have left behind.
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_);
  }
  void TearDown() override { std::filesystem::remove_all(home_); }

  ProgramResult Run(const std::vector<std::string>& args, Output output = Output::kFile) {
    return RunProgram(KORVANE_CLI_PATH, args, home_, output);
  }
  StartedProgram Start(const std::vector<std::string>& args) {
    return StartProgram(KORVANE_CLI_PATH, args, home_);
  }
  std::filesystem::path Path(const std::string& name) const { return home_ / name; }
  // The lock folder the program under test uses.
  std::filesystem::path Locks() const { return home_ / "run" / "korvane"; }

  static JsonValue Summary(const ProgramResult& result) { return Summary(result.out); }
  static JsonValue Summary(const std::string& text) {
    const std::optional<JsonValue> json = ParseJson(text);
    // ASSERT can't be used in a function that returns a value, so bad JSON is recorded as a
    // failure and the test goes on with an empty JsonValue.
    EXPECT_TRUE(json.has_value()) << "not one JSON object:\n" << text;
    return json.value_or(JsonValue{});
  }

  std::filesystem::path home_;
  std::string name_;
};

}  // namespace korvane::e2e
