#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "core/input_file.h"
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
// size (one more byte than that means it grew under us).
bool ReadStore(const std::filesystem::path& store, PackedSettings& bytes) {
  std::vector<unsigned char> read;
  if (ReadInputFile(store, kSettingsSize, read).status != InputRead::kOk || read.size() != bytes.size()) {
    return false;
  }
  std::copy(read.begin(), read.end(), bytes.begin());
  return true;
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
