#pragma once
// What the converter tests share: a scratch folder, file helpers, runs of a
// converter in-process or as a program, and an Intel HEX formatter of their own
// to build the expected output independently of the image module.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace korvane::testing_tools {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

struct RunResult {
  int exitCode;
  std::string console;  // in-process: both streams as written; a program: its standard output
  std::string errors;   // a program's standard error
};

// Runs run(argc, argv, out, err) with argv[0] = program and the given
// arguments, out and err being one file, so console holds what both got in
// the order it was written.
RunResult RunInProcess(const std::function<int(int, char**, std::FILE*, std::FILE*)>& run,
                       const char* program, const std::vector<std::string>& args);

// Runs a built program with the given arguments; exitCode is its exit status.
RunResult RunProgram(const fs::path& program, const std::vector<std::string>& args);

fs::path ToolBinary(const char* name);  // KORVANE_BINARY_DIR/tools/<name>/<name>

fs::path MakeScratchDir();  // a fresh, empty folder per call
void WriteFile(const fs::path& file, const std::string& content);
void WriteFile(const fs::path& file, const Bytes& content);
std::string ReadFile(const fs::path& file);
Bytes ReadBytes(const fs::path& file);

Bytes RandomBytes(std::size_t count, std::uint32_t seed);
Bytes CountingBytes(std::size_t count);  // 00 01 02 ... wrapping at 256

struct HexArea {
  std::uint32_t address;
  const std::uint8_t* data;
  std::size_t size;
};

// The converters' output for these areas: an extended linear address record
// at the start of each area and wherever a record starts in a new 64 KiB page,
// 32-byte data records, LF line ends, and the end record without a line end.
std::string ExpectedHex(std::initializer_list<HexArea> areas);

// One Intel HEX record as text (no line end): ':' count address type data checksum.
std::string HexRecord(std::uint8_t type, std::uint16_t address, const std::uint8_t* data, std::size_t count);

// The lines of text split at LF; the last element is what follows the final LF.
std::vector<std::string> SplitLines(const std::string& text);

// srec_cat from Debian's srecord; the cross-checks need it and fail without it.
fs::path SrecCat();

// Reads an Intel HEX file back with srec_cat into a BIN image.
Bytes SrecCatToBinary(const fs::path& hex, const fs::path& scratch);

using ConverterMain = int (*)(int, char**, std::FILE*, std::FILE*);

// A converter run in-process, with a scratch folder of its own per test.
class ConverterTest : public ::testing::Test {
 protected:
  ConverterTest(ConverterMain main, const char* program) : main_(main), program_(program) {}
  void TearDown() override { fs::remove_all(dir_); }
  RunResult Run(const std::vector<std::string>& args) { return RunInProcess(main_, program_, args); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_ = MakeScratchDir();

 private:
  ConverterMain main_;
  const char* program_;
};

}  // namespace korvane::testing_tools
