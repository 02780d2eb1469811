#pragma once
// A file written under a temporary name in the target's folder and renamed
// over the target only once every byte is on disk, so a failed save leaves the
// old file as it was. Internal to the image module.

#include <cstddef>
#include <filesystem>

#include "core/status_codes.h"
#include "image/file_descriptor.h"

namespace korvane {

class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile() { Discard(); }

  // kCannotCreate when the target may not be replaced (read-only, a folder or
  // other non-regular file, missing folder) or the temporary file cannot be made.
  FileError Create(const std::filesystem::path& target);
  // kCannotWrite when the bytes could not all be written; the file is then
  // useless and Commit refuses it.
  FileError Write(const void* data, std::size_t count);
  // Flushes (when an old file is replaced), closes and renames over the target; on any failure the temporary
  // file is removed, the target is untouched and the result is kCannotWrite.
  FileError Commit();
  // Removes the temporary file, if any; the target is untouched.
  void Discard();

  const std::filesystem::path& temporary() const { return temporary_; }

 private:
  FileDescriptor fd_;
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  bool failed_ = false;
  bool replacing_ = false;
};

}  // namespace korvane
