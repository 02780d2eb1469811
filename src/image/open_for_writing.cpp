#include "image/open_for_writing.h"

#include <fcntl.h>

#include <cerrno>

#include "core/stop_signal.h"

namespace korvane {

FileDescriptor OpenExistingForWriting(const std::filesystem::path& file, int& err) {
  int fd = -1;
  do {
    // O_NONBLOCK: a FIFO without a reader must not hang the caller.
    fd = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR && RetryAfterInterrupt());
  err = fd < 0 ? errno : 0;
  return FileDescriptor(fd);
}

}  // namespace korvane
