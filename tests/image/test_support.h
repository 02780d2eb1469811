#pragma once
// Helpers shared by the image tests: scratch folders, whole-file I/O,
// a progress recorder and HEX record text built independently of the module.

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/progress_sink.h"

namespace korvane::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // Names of every entry in the folder, sorted.
  std::vector<std::string> Names() const;

 private:
  std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, const std::string& content);
std::vector<std::uint8_t> RandomBytes(std::size_t count, unsigned seed);

// Permission bits stop writes for ordinary users but not for root.
bool PermissionBitsEnforced();

class ProgressRecorder : public ProgressSink {
 public:
  void SetProgress(std::uint32_t done, std::uint32_t total) override { calls.emplace_back(done, total); }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> calls;
};

// One record in the textbook way (snprintf, upper case), with optional faults.
std::string Record(std::uint8_t type, std::uint16_t address, const std::vector<std::uint8_t>& data,
                   int checksumDelta = 0, int countDelta = 0);
inline const std::string kEndRecord = ":00000001FF";

// Caps the size of files this process writes, so writes past it fail (EFBIG)
// as on a full disk; restores the old limit when it goes.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

}  // namespace korvane::test
