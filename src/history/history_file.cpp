#include "history/history_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace korvane {

namespace {

// How long an append keeps following a file other processes move aside.
constexpr std::chrono::seconds kMovedRetries{2};

// The lock is held only for one write (and, at the cap, one rename), so a
// blocking wait is short; the kernel wakes the waiter as soon as it is free,
// which polling would miss between the lines of a busy writer.
bool Lock(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

std::filesystem::path AbsoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read before any thread starts
  if (value == nullptr || *value == '\0') return {};
  std::filesystem::path path(value);
  return path.is_absolute() ? path : std::filesystem::path{};
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// True when the file's last byte is a line end; an unreadable one counts as
// ended, as an extra line end costs nothing.
bool EndsLine(int fd, off_t size) {
  char last = '\n';
  ssize_t got = 0;
  do {
    got = ::pread(fd, &last, 1, size - 1);
  } while (got < 0 && errno == EINTR);
  return got != 1 || last == '\n';
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::filesystem::path HistoryFilePath() {
  std::filesystem::path base = AbsoluteFromEnvironment("XDG_STATE_HOME");
  if (base.empty()) {
    const std::filesystem::path home = AbsoluteFromEnvironment("HOME");
    if (home.empty()) return {};
    base = home / ".local" / "state";
  }
  return base / "korvane" / "history.jsonl";
}

std::filesystem::path PreviousHistoryPath(const std::filesystem::path& file) {
  std::filesystem::path previous = file;
  previous += ".1";
  return previous;
}

HistoryAppend HistoryLog::Append(std::string_view line) {
  if (TryAppend(line)) return HistoryAppend::kWritten;
  if (failed_) return HistoryAppend::kFailedAgain;
  failed_ = true;
  return HistoryAppend::kFailed;
}

bool HistoryLog::TryAppend(std::string_view line) {
  const auto fail = [this](int error) {
    error_ = std::strerror(error);
    return false;
  };
  if (file_.empty()) return fail(ENOENT);
  std::error_code made;
  // A folder made here is private: the history names files and programmers.
  // One the user made is left as it is.
  if (std::filesystem::create_directories(file_.parent_path(), made)) {
    ::chmod(file_.parent_path().c_str(), S_IRWXU);
  }

  std::string whole(line);
  whole.push_back('\n');
  // Another process may move the file aside between our open and our lock;
  // the lock is only good on the file the name still names. Each move is
  // another process's line written, so this ends unless they write forever.
  const auto deadline = std::chrono::steady_clock::now() + kMovedRetries;
  while (std::chrono::steady_clock::now() < deadline) {
    // Without blocking: a FIFO put in the file's place must not hang the command.
    // Read as well as written: the last byte tells whether the last line was ended.
    const Fd fd(
        ::open(file_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (fd.get() < 0) return fail(errno);
    struct stat held {};
    struct stat named {};
    if (::fstat(fd.get(), &held) != 0) return fail(errno);
    if (!S_ISREG(held.st_mode)) return fail(EINVAL);
    if (!Lock(fd.get())) return fail(errno);
    // The size as it is now that no one else writes.
    if (::fstat(fd.get(), &held) != 0) return fail(errno);
    if (::stat(file_.c_str(), &named) != 0 || !SameFile(held, named)) continue;

    const auto size = static_cast<std::uint64_t>(held.st_size);
    // A last line left without its end (a crash, a full disk, an editor)
    // would swallow this one: ended first, in the same write under the lock.
    const std::string_view torn = size > 0 && !EndsLine(fd.get(), held.st_size) ? "\n" : "";
    const std::string put = std::string(torn) + whole;
    if (size > 0 && size + put.size() > cap_) {
      // Moved aside under our lock: a process waiting for it finds the name
      // on a new file and starts over there.
      if (::rename(file_.c_str(), PreviousHistoryPath(file_).c_str()) != 0) return fail(errno);
      continue;
    }
    const ssize_t wrote = ::write(fd.get(), put.data(), put.size());
    if (wrote == static_cast<ssize_t>(put.size())) return true;
    const int error = wrote < 0 ? errno : ENOSPC;
    // Part of a line is worse than none: the reader could not tell where the
    // next one begins.
    if (wrote > 0 && ::ftruncate(fd.get(), held.st_size) != 0) return fail(errno);
    return fail(error);
  }
  return fail(EAGAIN);
}

HistoryRead ReadHistory(const std::filesystem::path& file) {
  HistoryRead history;
  for (const std::filesystem::path& part : {PreviousHistoryPath(file), file}) {
    std::string text;
    const InputReadResult read = ReadInputFile(part, kHistoryReadLimit, text);
    if (read.status == InputRead::kMissing) continue;
    if (read.status != InputRead::kOk) {
      history.failures.push_back({part, read});
      continue;
    }
    std::size_t number = 0;
    for (std::size_t start = 0; start < text.size();) {
      ++number;
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      if (end > start) history.lines.push_back({text.substr(start, end - start), part, number});
      start = end + 1;
    }
  }
  return history;
}

std::vector<std::string> ReadHistoryLines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  for (HistoryLineRead& line : ReadHistory(file).lines) lines.push_back(std::move(line.text));
  return lines;
}

}  // namespace korvane
