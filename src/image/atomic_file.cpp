#include "image/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <system_error>

#include "image/open_for_writing.h"
#include "image/stale_temporaries.h"

namespace korvane {
namespace {

constexpr int kNameAttempts = 64;

std::string UniqueSuffix() {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t x = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  x ^= static_cast<std::uint64_t>(::getpid()) << 32;
  x += counter.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ULL;
  // splitmix64 finaliser: neighbouring inputs give unrelated names.
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  x ^= x >> 31;
  std::string s(".");
  for (std::size_t i = 0; i < kTemporaryLetters; ++i) {
    s += kTemporaryAlphabet[x % kTemporaryAlphabet.size()];
    x /= kTemporaryAlphabet.size();
  }
  s += kTemporaryEnd;
  return s;
}

// A symbolic link is written through, as opening the name would: the link
// stays and the file it names is replaced.
std::filesystem::path ResolveTarget(const std::filesystem::path& target) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(target, ec)) return target;
  std::filesystem::path resolved = std::filesystem::canonical(target, ec);
  return ec ? target : resolved;
}

}  // namespace

FileError AtomicFile::Create(const std::filesystem::path& target) {
  Discard();
  failed_ = false;
  replacing_ = false;
  target_ = ResolveTarget(target);
  if (target_.filename().empty()) return FileError::kCannotCreate;

  // The operator's check: a file that exists but cannot be opened for writing
  // (read-only, a folder, a device) is refused as it always was.
  struct stat existing {};
  bool replacing = false;
  {
    int err = 0;
    FileDescriptor probe = OpenExistingForWriting(target_, err);
    if (probe.valid()) {
      if (::fstat(probe.get(), &existing) != 0 || !S_ISREG(existing.st_mode)) return FileError::kCannotCreate;
      replacing = true;
    } else if (err != ENOENT) {
      return FileError::kCannotCreate;
    }
  }

  // A save killed between write and rename leaves its temporary file; the
  // next save of the same target tidies up after it.
  RemoveStaleTemporaries(target_);

  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::filesystem::path candidate = target_;
    candidate += UniqueSuffix();
    int fd = -1;
    do {
      // 0666 lets the umask decide, as for any file the user creates.
      fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return FileError::kCannotCreate;
    }
    fd_ = FileDescriptor(fd);
    temporary_ = std::move(candidate);
    replacing_ = replacing;
    if (replacing) {
      // The new file takes the place of the old one, so it keeps its mode and,
      // where we may set it, its owner.
      (void)::fchmod(fd, existing.st_mode & 0777);
      struct stat created {};
      if (::fstat(fd, &created) == 0 &&
          (created.st_uid != existing.st_uid || created.st_gid != existing.st_gid)) {
        // A named result, as GCC warns on a (void) cast of fortified fchown.
        [[maybe_unused]] const int owned = ::fchown(fd, existing.st_uid, existing.st_gid);
      }
    }
    return FileError::kOk;
  }
  return FileError::kCannotCreate;
}

FileError AtomicFile::Write(const void* data, std::size_t count) {
  if (failed_ || !fd_.valid()) {
    failed_ = true;
    return FileError::kCannotWrite;
  }
  if (!fd_.WriteAll(data, count)) {
    failed_ = true;
    return FileError::kCannotWrite;
  }
  return FileError::kOk;
}

FileError AtomicFile::Commit() {
  if (failed_ || !fd_.valid()) {
    Discard();
    return FileError::kCannotWrite;
  }
  // Without the flush a crash soon after the rename could leave an empty file
  // where the old one was. A file that is new puts nothing at stake, and the
  // flush would be most of the cost of a save.
  const bool synced = !replacing_ || ::fsync(fd_.get()) == 0;
  const bool closed = fd_.Close();
  if (!synced || !closed || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    Discard();
    return FileError::kCannotWrite;
  }
  temporary_.clear();
  return FileError::kOk;
}

void AtomicFile::Discard() {
  fd_.Close();
  if (!temporary_.empty()) {
    (void)::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

}  // namespace korvane
