/*
 * Swaps environment variables for the length of a scope and moves whole files to and from byte
 * vectors.
 */
#include "settings_test_support.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>

namespace korvane::test {

namespace fs = std::filesystem;

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  // Copied before the change, since setenv may invalidate the pointer. An unset variable stays
  // nullopt, distinct from an empty one.
  if (const char* old = std::getenv(name_.c_str())) old_ = old;  // NOLINT(concurrency-mt-unsafe)
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
  } else {
    ::unsetenv(name_.c_str());  // NOLINT(concurrency-mt-unsafe)
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    ::setenv(name_.c_str(), old_->c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
  } else {
    ::unsetenv(name_.c_str());  // NOLINT(concurrency-mt-unsafe)
  }
}

// A file that cannot be opened reads as empty.
std::vector<std::uint8_t> ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Closing the stream on return flushes the bytes for the next reader.
void WriteBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace korvane::test
