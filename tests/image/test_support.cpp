/*
 * Supplies the image tests with scratch folders, whole-file reads and writes, repeatable random
 * data, HEX record text and a cap on file size. The folder and the cap are tied to object
 * lifetime, so a test that returns early still cleans up.
 */
#include "test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace korvane::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "korvane-image-XXXXXX").string();
  // mkdtemp writes the final name over the XXXXXX in place, so the path is taken from the buffer
  // only afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Undo any read-only modes a test set, so the folder can go.
  for (const auto& e : fs::recursive_directory_iterator(path_, ec)) {
    fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

std::vector<std::string> TempDir::Names() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const fs::path& file, const std::string& content) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
}

std::vector<std::uint8_t> RandomBytes(std::size_t count, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<std::uint8_t> bytes(count);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(gen());
  return bytes;
}

// Tries a write-open on a read-only file instead of asking for the user id; success means the bits
// do not bind this process.
bool PermissionBitsEnforced() {
  TempDir dir;
  const fs::path probe = dir / "probe";
  WriteFile(probe, "x");
  ::chmod(probe.c_str(), 0444);
  const int fd = ::open(probe.c_str(), O_WRONLY);
  if (fd >= 0) ::close(fd);
  return fd < 0;
}

std::string Record(std::uint8_t type, std::uint16_t address, const std::vector<std::uint8_t>& data,
                   int checksumDelta, int countDelta) {
  char field[8];
  const unsigned count = (static_cast<unsigned>(data.size()) + static_cast<unsigned>(countDelta)) & 0xFF;
  // The sum uses the shifted count, so countDelta alone gives a wrong count under a matching
  // checksum.
  unsigned sum = count + (address >> 8) + (address & 0xFFU) + type;
  std::string text = ":";
  std::snprintf(field, sizeof field, "%.2X", count);
  text += field;
  std::snprintf(field, sizeof field, "%.4X", static_cast<unsigned>(address));
  text += field;
  std::snprintf(field, sizeof field, "%.2X", static_cast<unsigned>(type));
  text += field;
  for (std::uint8_t b : data) {
    std::snprintf(field, sizeof field, "%.2X", static_cast<unsigned>(b));
    text += field;
    sum += b;
  }
  // For the end record the sum is 1, and 0x100 - 1 gives FF.
  std::snprintf(field, sizeof field, "%.2X",
                ((0x100 - (sum & 0xFF)) + static_cast<unsigned>(checksumDelta)) & 0xFF);
  text += field;
  return text;
}

// SIGXFSZ would end the process by default, so it is ignored before the cap applies. Only the soft
// limit drops, which lets the destructor raise it again without privileges.
FileSizeLimit::FileSizeLimit(rlim_t bytes) {
  oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  ::getrlimit(RLIMIT_FSIZE, &old_);
  rlimit limit = old_;
  limit.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &old_);
  std::signal(SIGXFSZ, oldHandler_);
}

}  // namespace korvane::test
