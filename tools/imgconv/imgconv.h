#pragma once
// imgconv: a 397312-byte UOC-group BIN image to Intel HEX, keeping the first
// 128 KiB of code, char words 0..16383 of both planes and the P26 memory.

#include <cstdint>
#include <cstdio>

namespace korvane {

inline constexpr int kImgconvSuccess = 0;
inline constexpr int kImgconvFailure = 1;

inline constexpr std::uint32_t kUocImageSize = 0x61000;

struct UocKeptRange {
  std::uint32_t start;
  std::uint32_t size;
};

// The areas written, in file order; each is its own address in the HEX file.
inline constexpr UocKeptRange kUocKeptRanges[] = {
    {0x00000, 0x20000},  // code, first 128 KiB
    {0x40000, 0x04000},  // char low bytes, words 0..16383
    {0x50000, 0x04000},  // char high bytes, words 0..16383
    {0x60000, 0x01000},  // P26
};

// Runs the converter on a command line (argv[0] is the program), writing its
// progress to out and the usage and every failure to err. Returns the process
// exit code.
int RunImgconv(int argc, char** argv, std::FILE* out, std::FILE* err);

}  // namespace korvane
