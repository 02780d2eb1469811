/*
 * Turns an input's kind into a text id and a lone argument into an enum value, printing nothing
 * itself.
 */
#include "common/input_check.h"

#include <string_view>

#include "image/image.h"

namespace korvane::tools {

TextId InputRefusal(const std::filesystem::path& input, const RefusalTexts& texts) {
  switch (KindOfInput(input)) {
    case InputKind::kFolder:
      return texts.folder;
    case InputKind::kFifo:
      return texts.fifo;
    case InputKind::kDevice:
      return texts.device;
    case InputKind::kRegular:
    case InputKind::kMissing:
      break;
  }
  return TextId{};
}

InfoRequest InfoRequestOf(int argc, char** argv) {
  // argv[1] is read only when argc is 2; "--version out.hex" therefore gives kNone, as does no
  // argument.
  if (argc != 2) return InfoRequest::kNone;
  const std::string_view word = argv[1];
  if (word == "--help" || word == "-h") return InfoRequest::kHelp;
  if (word == "--version") return InfoRequest::kVersion;
  return InfoRequest::kNone;
}

}  // namespace korvane::tools
