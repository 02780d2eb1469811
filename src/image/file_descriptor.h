#pragma once
// A POSIX file descriptor that closes itself, with the few whole-file
// operations the image files need. Internal to the image module.

#include <cstddef>
#include <filesystem>

#include "core/status_codes.h"

namespace korvane {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  ~FileDescriptor() { Close(); }

  // Through OpenInput: anything but a regular file gives an invalid
  // descriptor. failure (when given) is kCannotOpen for a failed open,
  // kCannotRead for a name that holds no file to read (a folder, a FIFO).
  static FileDescriptor OpenForReading(const std::filesystem::path& file, FileError* failure = nullptr);

  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  int Release();

  // The size of the open file; false when it cannot be taken.
  bool Size(std::size_t& size) const;
  // Reads exactly count bytes; false on an error or an early end.
  bool ReadAll(void* data, std::size_t count) const;
  // Writes exactly count bytes; false on an error or a short write.
  bool WriteAll(const void* data, std::size_t count) const;
  // False when closing reports an error (a delayed write failure, for one).
  bool Close();

 private:
  int fd_ = -1;
};

}  // namespace korvane
