/*
 * Sorts out a command line before any conversion: one function turns the kind of input into a
 * refusal text, the other prints the information options and tells the caller to stop.
 */
#include "common/command_line.h"

#include "common/console_out.h"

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

// Just one argument can ask for information, so "--help x" returns false and both words are taken
// as names.
bool AnswerInfoRequest(int argc, char** argv, std::FILE* out, std::string_view banner, std::string_view help,
                       std::string_view version) {
  if (argc != 2) return false;
  const std::string_view word = argv[1];
  if (word == "--help" || word == "-h") {
    Put(out, banner);
    Put(out, help);
    return true;
  }
  if (word == "--version") {
    Put(out, version);
    return true;
  }
  return false;
}

}  // namespace korvane::tools
