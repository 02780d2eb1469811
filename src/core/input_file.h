#pragma once
// Every file a program reads is opened here. Only a regular file has an end
// to read to: a FIFO would hold the reader until some writer came, and a
// folder or a device is no file to read. The kind is told from the name
// before anything is opened, and told again from what was opened (without
// blocking), so a name swapped in between cannot make the open wait either.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/text_table.h"

namespace korvane {

enum class InputKind : std::uint8_t {
  kRegular,
  kMissing,  // or not reachable: the open that follows says why
  kFolder,
  kFifo,
  kDevice,  // a character or block device, or a socket
};
// Follows symbolic links; opens nothing, so it never waits.
InputKind KindOfInput(const std::filesystem::path& file);
// Why an input of that kind is refused ("a folder, not a file"); a zero id
// for a regular or missing file.
TextId InputKindMessage(InputKind kind);

// The outcome of opening a file to read it.
struct InputOpen {
  int fd = -1;  // the caller's to close; -1 when nothing was opened
  InputKind kind = InputKind::kMissing;
  int error = 0;  // errno of a failed open, 0 when opened or refused for its kind

  bool Opened() const { return fd >= 0; }
  // Refused for what stands at the name, not for a failed open.
  bool Refused() const { return fd < 0 && InputKindMessage(kind) != TextId{}; }
};

// Opens a regular file for reading; anything else is refused unopened (or
// closed again at once), so this never waits.
InputOpen OpenInput(const std::filesystem::path& file);

enum class InputRead : std::uint8_t {
  kOk,
  kMissing,     // no file of that name
  kRefused,     // not a regular file: kind says what it is
  kCannotOpen,  // error says why
  kTooLarge,    // more than the limit
  kCannotRead,  // error says why
};

struct InputReadResult {
  InputRead status = InputRead::kOk;
  InputKind kind = InputKind::kRegular;
  int error = 0;
};

// The whole file, at most limit bytes. Read to one byte past the limit, not
// to the size the file had when opened: it may grow while it is read.
InputReadResult ReadInputFile(const std::filesystem::path& file, std::size_t limit,
                              std::vector<unsigned char>& out);
InputReadResult ReadInputFile(const std::filesystem::path& file, std::size_t limit, std::string& out);

// The reason to give the operator: the kind's message, or the system's text for error.
std::string InputReadReason(const InputReadResult& result);

}  // namespace korvane
