#pragma once
// A FILE* that writes into memory, for the terminal classes under test.

#include <cstdio>
#include <string>

namespace korvane::cli::test {

class MemoryStream {
 public:
  MemoryStream();
  ~MemoryStream();
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  std::FILE* get() const { return file_; }
  // Everything written so far.
  std::string Text();

 private:
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_ = nullptr;
};

}  // namespace korvane::cli::test
