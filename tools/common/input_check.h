#pragma once
// A converter reads its input whole: anything but a regular file is refused
// before it is opened, so a FIFO never holds the run.

#include <filesystem>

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

// What a converter's sole argument asks for instead of a conversion.
enum class InfoRequest { kNone, kHelp, kVersion };
InfoRequest InfoRequestOf(int argc, char** argv);

}  // namespace korvane::tools
