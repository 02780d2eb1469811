/*
 * Saves bytes unchanged through AtomicFile, which writes a temporary file first and puts it in
 * place on Commit.
 */
#include "image/atomic_file.h"
#include "image/image.h"

namespace korvane {

FileError WriteBinFile(const std::filesystem::path& file, const std::uint8_t* data, std::size_t count) {
  AtomicFile out;
  if (out.Create(file) != FileError::kOk) return FileError::kCannotCreate;
  if (out.Write(data, count) != FileError::kOk) return FileError::kCannotWrite;  // out discards itself
  return out.Commit();
}

}  // namespace korvane
