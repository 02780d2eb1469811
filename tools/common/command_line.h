#pragma once
// What both converters' command lines share: --help and --version, and the
// refusal of an input that is not a regular file. A converter reads its input
// whole: anything else is refused before it is opened, so a FIFO never holds
// the run.

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "core/text_table.h"

namespace korvane::tools {

// The converter's own texts for each kind of input it refuses.
struct RefusalTexts {
  TextId folder;
  TextId fifo;
  TextId device;
};

// The text refusing input, or a zero id when it is a regular file or missing
// (the open then says why).
TextId InputRefusal(const std::filesystem::path& input, const RefusalTexts& texts);

// When the sole argument is --help (or -h) or --version, prints the banner
// and the help, or the version, to out and returns true: the run succeeds
// without converting anything.
bool AnswerInfoRequest(int argc, char** argv, std::FILE* out, std::string_view banner, std::string_view help,
                       std::string_view version);

}  // namespace korvane::tools
