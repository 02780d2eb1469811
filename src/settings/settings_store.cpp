#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "image/image.h"
#include "settings/chip_presets.h"
#include "settings/settings.h"

namespace korvane {
namespace {

std::filesystem::path AbsoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read before any thread starts
  if (value == nullptr || *value == '\0') return {};
  std::filesystem::path path(value);
  // A relative folder would put the presets wherever the program was started.
  return path.is_absolute() ? path : std::filesystem::path{};
}

// The bytes of the store when it is a regular file of exactly the record's
// size. Opened without blocking so that a FIFO or device put in its place
// cannot hang the start.
bool ReadStore(const std::filesystem::path& store, PackedSettings& bytes) {
  int fd = -1;
  do {
    fd = ::open(store.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  bool ok = false;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == static_cast<off_t>(kSettingsSize)) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // One more byte means the file grew under us: not a record of this size.
    std::uint8_t extra = 0;
    ssize_t more = 0;
    do {
      more = ::read(fd, &extra, 1);
    } while (more < 0 && errno == EINTR);
    ok = done == bytes.size() && more == 0;
  }
  ::close(fd);
  return ok;
}

}  // namespace

std::filesystem::path SettingsStorePath() {
  std::filesystem::path base = AbsoluteFromEnvironment("XDG_CONFIG_HOME");
  if (base.empty()) {
    const std::filesystem::path home = AbsoluteFromEnvironment("HOME");
    if (home.empty()) return {};
    base = home / ".config";
  }
  return base / "Talvik" / "Korvane" / "CFGDATA";
}

Settings LoadSettings() { return LoadSettings(SettingsStorePath()); }

Settings LoadSettings(const std::filesystem::path& store) {
  Settings settings = DefaultSettings();
  PackedSettings bytes{};
  if (!store.empty() && ReadStore(store, bytes)) UnpackSettings(bytes, settings);
  SettlePresets(settings);
  return settings;
}

bool SaveSettings(const Settings& settings) { return SaveSettings(settings, SettingsStorePath()); }

bool SaveSettings(const Settings& settings, const std::filesystem::path& store) {
  if (store.empty() || store.filename().empty()) return false;
  std::error_code ec;
  if (store.has_parent_path()) std::filesystem::create_directories(store.parent_path(), ec);
  if (ec) return false;
  const PackedSettings bytes = PackSettings(settings);
  return WriteBinFile(store, bytes.data(), bytes.size()) == FileError::kOk;
}

}  // namespace korvane
