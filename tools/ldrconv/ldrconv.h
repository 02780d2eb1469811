#pragma once
// ldrconv: a 64 KiB UOC-Leader image (BIN or Intel HEX) to the PROMPT hex file.

#include <cstdio>

namespace korvane {

inline constexpr int kLdrconvSuccess = 0;
inline constexpr int kLdrconvFailure = -1;

// Runs the converter on a command line (argv[0] is the program), writing its
// progress to out and the usage and every failure to err. Returns the process
// exit code.
int RunLdrconv(int argc, char** argv, std::FILE* out, std::FILE* err);

}  // namespace korvane
