#pragma once
// A POSIX file descriptor that closes itself, with the few whole-file
// operations the image files need. Internal to the image module.

#include <cstddef>
#include <filesystem>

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

  static FileDescriptor OpenForReading(const std::filesystem::path& file);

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
