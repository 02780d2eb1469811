/*
 * Finds why a file can't be saved or read by asking the system and, for a read, by opening the
 * file. Both public functions judge a save by FolderError first; only SaveRefusal goes on to look
 * at the target itself.
 */
#include "cli/preflight.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/input_file.h"
#include "core/text_table.h"

namespace korvane::cli {

namespace {

std::string ErrorText(int error) { return std::strerror(error); }

// Files are saved through a temporary file beside the target and a rename,
// so the folder must take new entries, not only the file its new content.
int FolderError(const std::filesystem::path& target) {
  // A bare name such as dump.bin has an empty parent, which stat would refuse, so the current
  // folder stands in.
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return errno;
  if (!S_ISDIR(info.st_mode)) return ENOTDIR;
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return errno;
  return 0;
}

}  // namespace

std::string SaveRefusal(const std::filesystem::path& target, bool replaceAnswersNo) {
  if (const int error = FolderError(target); error != 0)
    return FormatText<22304>(target.string(), ErrorText(error));
  struct stat info {};
  // A target that can't be looked up counts as new: there is nothing to replace, so the answer NO
  // does not matter.
  if (::stat(target.c_str(), &info) != 0) return {};
  if (S_ISDIR(info.st_mode)) return FormatText<22304>(target.string(), ErrorText(EISDIR));
  if (replaceAnswersNo) return FormatText<22305>(target.string());
  return {};
}

std::string SystemReason(const std::filesystem::path& file, bool forWriting) {
  if (forWriting) {
    const int error = FolderError(file);
    return error != 0 ? ErrorText(error) : std::string();
  }
  const InputOpen input = OpenInput(file);
  // The open was only a test, so its descriptor is closed at once or it would leak.
  if (input.Opened()) {
    ::close(input.fd);
    return {};
  }
  if (input.kind == InputKind::kFolder) return ErrorText(EISDIR);
  if (input.Refused()) return std::string(Text(InputKindMessage(input.kind)));
  return ErrorText(input.error);
}

}  // namespace korvane::cli
