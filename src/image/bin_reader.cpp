#include "image/file_descriptor.h"
#include "image/image.h"

namespace korvane {

FileError ReadBinImage(const std::filesystem::path& file, std::uint8_t* dest, std::uint32_t& length,
                       ProgressSink* progress) {
  FileError failure = FileError::kOk;
  FileDescriptor fd = FileDescriptor::OpenForReading(file, &failure);
  if (!fd.valid()) return failure;
  std::size_t size = 0;
  if (!fd.Size(size)) return FileError::kCannotRead;
  if (size == 0) return FileError::kUnexpectedEnd;
  if (size > length) return FileError::kBufferTooSmall;
  if (progress != nullptr) progress->SetProgress(0, 100);
  const bool read = fd.ReadAll(dest, size);
  fd.Close();
  if (progress != nullptr) progress->SetProgress(100, 100);
  if (!read) return FileError::kCannotRead;
  length = static_cast<std::uint32_t>(size);
  return FileError::kOk;
}

}  // namespace korvane
