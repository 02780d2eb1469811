#include "core/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/stop_signal.h"

namespace korvane {

namespace {

InputKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return InputKind::kRegular;
  if (S_ISDIR(mode)) return InputKind::kFolder;
  if (S_ISFIFO(mode)) return InputKind::kFifo;
  return InputKind::kDevice;
}

template <typename Bytes>
InputReadResult ReadAll(const std::filesystem::path& file, std::size_t limit, Bytes& out) {
  InputReadResult result;
  const InputOpen input = OpenInput(file);
  result.kind = input.kind;
  result.error = input.error;
  if (!input.Opened()) {
    result.status = input.Refused()                                              ? InputRead::kRefused
                    : input.kind == InputKind::kMissing && input.error == ENOENT ? InputRead::kMissing
                                                                                 : InputRead::kCannotOpen;
    return result;
  }
  Bytes bytes;
  constexpr std::size_t kChunk = std::size_t{64} * 1024;
  for (;;) {
    const std::size_t have = bytes.size();
    const std::size_t want = std::min(kChunk, limit + 1 - have);
    bytes.resize(have + want);
    const ssize_t got = ::read(input.fd, bytes.data() + have, want);
    if (got < 0 && errno == EINTR && RetryAfterInterrupt()) {
      bytes.resize(have);
      continue;
    }
    if (got < 0) {
      result.status = InputRead::kCannotRead;
      result.error = errno;
      break;
    }
    bytes.resize(have + static_cast<std::size_t>(got));
    if (got == 0) break;
    if (bytes.size() > limit) {
      result.status = InputRead::kTooLarge;
      break;
    }
  }
  ::close(input.fd);
  if (result.status == InputRead::kOk) out = std::move(bytes);
  return result;
}

}  // namespace

InputKind KindOfInput(const std::filesystem::path& file) {
  // stat, never open: opening a FIFO for reading waits for a writer.
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return InputKind::kMissing;
  return KindOfMode(info.st_mode);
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
    case InputKind::kMissing:
      break;
  }
  return TextId{};
}

InputOpen OpenInput(const std::filesystem::path& file) {
  InputOpen input;
  input.kind = KindOfInput(file);
  if (input.kind != InputKind::kRegular && input.kind != InputKind::kMissing) return input;
  // O_NONBLOCK: should a FIFO take the file's place after the look above,
  // the open still returns at once, and the look below refuses it.
  int fd = -1;
  do {
    fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR && RetryAfterInterrupt());
  if (fd < 0) {
    input.kind = InputKind::kMissing;
    input.error = errno;
    return input;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    input.kind = InputKind::kMissing;
    input.error = errno;
    ::close(fd);
    return input;
  }
  input.kind = KindOfMode(info.st_mode);
  if (input.kind != InputKind::kRegular) {
    ::close(fd);
    return input;
  }
  // Reads of a regular file never block anyway; the flag goes so that the
  // descriptor is an ordinary one for whoever reads it.
  if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  input.fd = fd;
  return input;
}

InputReadResult ReadInputFile(const std::filesystem::path& file, std::size_t limit,
                              std::vector<unsigned char>& out) {
  return ReadAll(file, limit, out);
}

InputReadResult ReadInputFile(const std::filesystem::path& file, std::size_t limit, std::string& out) {
  return ReadAll(file, limit, out);
}

std::string InputReadReason(const InputReadResult& result) {
  switch (result.status) {
    case InputRead::kOk:
      return {};
    case InputRead::kRefused:
      return std::string(Text(InputKindMessage(result.kind)));
    case InputRead::kMissing:
      return std::strerror(ENOENT);
    case InputRead::kTooLarge:
      return std::strerror(EFBIG);
    case InputRead::kCannotOpen:
    case InputRead::kCannotRead:
      break;
  }
  return std::strerror(result.error != 0 ? result.error : EIO);
}

}  // namespace korvane
