#pragma once
// Result codes. Operations return one of these and never throw; 0 is success
// everywhere, and a sequence of steps stops at the first non-zero code.

#include <cstdint>

namespace korvane {

enum class LinkStatus : std::uint8_t {
  kOk = 0,
  kSynchronization = 1,  // time-out, receive overrun, wrong acknowledge
  kConnectionLost = 2,
  kCommunication = 3,  // short transfer
  kInvalidParameters = 4,
  kBusFailure = 5,
  kChipNotFound = 6,
  kNoProgrammingMode = 7,
};

enum class FileError : std::uint8_t {
  kOk = 0,
  kNoMemory = 1,
  kCannotOpen = 2,
  kCannotCreate = 3,
  kCannotRead = 4,
  kCannotWrite = 5,
  kUnexpectedEnd = 6,
  kShortRecord = 7,
  kLongRecord = 8,
  kInvalidSymbol = 9,
  kBadChecksum = 10,
  kBadRecordLength = 11,
  kBufferTooSmall = 12,
  kInvalidFormat = 13,
};

}  // namespace korvane
