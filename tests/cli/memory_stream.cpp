/*
 * Backs the stream with open_memstream, whose buffer is current only after a flush and is freed
 * after closing.
 */
#include "memory_stream.h"

#include <cstdlib>

namespace korvane::cli::test {

MemoryStream::MemoryStream() : file_(open_memstream(&buffer_, &size_)) {}

MemoryStream::~MemoryStream() {
  std::fclose(file_);
  std::free(buffer_);
}

std::string MemoryStream::Text() {
  std::fflush(file_);
  return std::string(buffer_, size_);
}

}  // namespace korvane::cli::test
