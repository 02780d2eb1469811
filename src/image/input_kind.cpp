/*
 * Classifies a path by the file type that stat reports and maps each refused type to a message id,
 * so a caller can turn an input down before opening it.
 */
#include <sys/stat.h>

#include "image/image.h"

namespace korvane {

InputKind KindOfInput(const std::filesystem::path& file) {
  // stat, never open: opening a FIFO for reading waits for a writer.
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return InputKind::kMissing;
  if (S_ISREG(info.st_mode)) return InputKind::kRegular;
  if (S_ISDIR(info.st_mode)) return InputKind::kFolder;
  if (S_ISFIFO(info.st_mode)) return InputKind::kFifo;
  return InputKind::kDevice;
}

TextId InputKindMessage(InputKind kind) {
  switch (kind) {
    case InputKind::kFolder:
      return TextId{22400};
    case InputKind::kFifo:
      return TextId{22401};
    case InputKind::kDevice:
      return TextId{22402};
    case InputKind::kRegular:
    // Both leave the switch for the zero id, which means there is nothing to refuse here.
    case InputKind::kMissing:
      break;
  }
  return TextId{};
}

}  // namespace korvane
