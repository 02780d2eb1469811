/*
 * Turns a file error code into the id of its message text through one switch, without any state.
 */
#include "image/image.h"

namespace korvane {

TextId FileErrorMessage(FileError code) {
  switch (code) {
    case FileError::kOk:
      return TextId{10130};
    case FileError::kNoMemory:
      return TextId{10131};
    case FileError::kCannotOpen:
      return TextId{10132};
    case FileError::kCannotCreate:
      return TextId{10133};
    case FileError::kCannotRead:
      return TextId{10134};
    case FileError::kCannotWrite:
      return TextId{10135};
    case FileError::kUnexpectedEnd:
      return TextId{10136};
    case FileError::kShortRecord:
      return TextId{10137};
    case FileError::kLongRecord:
      return TextId{10138};
    case FileError::kInvalidSymbol:
      return TextId{10139};
    case FileError::kBadChecksum:
      return TextId{10140};
    case FileError::kBadRecordLength:
      return TextId{10141};
    case FileError::kBufferTooSmall:
      return TextId{10142};
    // kInvalidFormat shares the final return with values that match no case. As there is no
    // default label, compilers can warn when a new enumerator is left out of the switch.
    case FileError::kInvalidFormat:
      break;
  }
  return TextId{10144};
}

}  // namespace korvane
