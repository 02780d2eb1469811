#include "image/stale_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

namespace korvane {
namespace {

// A save writes at most a few MB and renames at once; a temporary file left
// untouched this long belongs to no running save, even on a slow disk or a
// network share. Newer ones may be another process's save in progress.
constexpr std::time_t kStaleAfterSeconds = std::time_t{10} * 60;

}  // namespace

bool IsTemporaryNameOf(std::string_view name, std::string_view targetName) {
  if (targetName.empty() || name.size() != targetName.size() + 1 + kTemporaryLetters + kTemporaryEnd.size())
    return false;
  if (name.substr(0, targetName.size()) != targetName || name[targetName.size()] != '.') return false;
  const std::string_view letters = name.substr(targetName.size() + 1, kTemporaryLetters);
  for (const char c : letters) {
    if (kTemporaryAlphabet.find(c) == std::string_view::npos) return false;
  }
  return name.substr(name.size() - kTemporaryEnd.size()) == kTemporaryEnd;
}

void RemoveStaleTemporaries(const std::filesystem::path& target) {
  const std::string targetName = target.filename().string();
  if (targetName.empty()) return;
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  // The folder the save itself writes into, a link to it or not.
  int fd = -1;
  do {
    fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return;
  DIR* stream = ::fdopendir(fd);
  if (stream == nullptr) {
    ::close(fd);
    return;
  }
  // Every name is looked up and removed relative to the folder opened here.
  const int folderFd = ::dirfd(stream);
  const uid_t user = ::geteuid();
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (!IsTemporaryNameOf(name, targetName)) continue;
    struct stat info {};
    if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != user) continue;
    if (now - info.st_mtime < kStaleAfterSeconds) continue;
    // unlinkat never follows a link: were the name swapped for one since the
    // check, the link itself would go, never the file it names.
    (void)::unlinkat(folderFd, entry->d_name, 0);
  }
  ::closedir(stream);
}

}  // namespace korvane
