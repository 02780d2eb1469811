#include "image/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/input_file.h"
#include "core/stop_signal.h"

namespace korvane {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  // Without this test a self-move would close the descriptor and keep nothing.
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

FileDescriptor FileDescriptor::OpenForReading(const std::filesystem::path& file, FileError* failure) {
  const InputOpen input = OpenInput(file);
  if (failure != nullptr) {
    *failure = input.Opened()    ? FileError::kOk
               : input.Refused() ? FileError::kCannotRead
                                 : FileError::kCannotOpen;
  }
  return FileDescriptor(input.fd);
}

int FileDescriptor::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool FileDescriptor::Size(std::size_t& size) const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || info.st_size < 0) return false;
  size = static_cast<std::size_t>(info.st_size);
  return true;
}

bool FileDescriptor::ReadAll(void* data, std::size_t count) const {
  auto* out = static_cast<char*>(data);
  while (count > 0) {
    // read may deliver less than asked: with 100 wanted and 60 got, the next turn asks for 40.
    const ssize_t got = ::read(fd_, out, count);
    if (got < 0 && errno == EINTR && RetryAfterInterrupt()) continue;
    // Zero means the file ended early, for instance because it shrank after Size was called.
    if (got <= 0) return false;
    out += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

bool FileDescriptor::WriteAll(const void* data, std::size_t count) const {
  const auto* in = static_cast<const char*>(data);
  while (count > 0) {
    const ssize_t put = ::write(fd_, in, count);
    if (put < 0 && errno == EINTR && RetryAfterInterrupt()) continue;
    if (put <= 0) return false;
    in += put;
    count -= static_cast<std::size_t>(put);
  }
  return true;
}

bool FileDescriptor::Close() {
  // Closing twice, or after Release, succeeds, so the destructor may follow an explicit Close.
  if (fd_ < 0) return true;
  // Linux releases the descriptor even when close fails, so it is never retried.
  const bool ok = ::close(fd_) == 0 || errno == EINTR;
  fd_ = -1;
  return ok;
}

}  // namespace korvane
