#pragma once
// The history file: one JSON line per command, appended by every process of
// either front-end, capped by moving it aside to one previous file.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/input_file.h"

namespace korvane {

// A file that reaches this size is moved to history.jsonl.1 (replacing the
// one there) before the next line is added: some ten thousand commands
// each, twice that kept in all.
inline constexpr std::uint64_t kHistoryCapBytes = std::uint64_t{4} << 20;

// $XDG_STATE_HOME/korvane/history.jsonl, or ~/.local/state/korvane/history.jsonl
// when XDG_STATE_HOME is unset, empty or not absolute; empty when neither
// that nor HOME names an absolute folder.
std::filesystem::path HistoryFilePath();
// Where the file goes when it reaches the cap.
std::filesystem::path PreviousHistoryPath(const std::filesystem::path& file);

enum class HistoryAppend : std::uint8_t {
  kWritten,
  kFailed,       // the first failure: the front-end warns, once
  kFailedAgain,  // failed before already; nothing more to say
};

class HistoryLog {
 public:
  explicit HistoryLog(std::filesystem::path file = HistoryFilePath(), std::uint64_t cap = kHistoryCapBytes)
      : file_(std::move(file)), cap_(cap) {}

  // Adds the line (its LF is added here) whole or not at all. Never throws,
  // and never waits more than a moment for another process's write.
  HistoryAppend Append(std::string_view line);

  const std::filesystem::path& File() const { return file_; }
  // Why the last append failed, for the warning.
  const std::string& Error() const { return error_; }

 private:
  bool TryAppend(std::string_view line);

  std::filesystem::path file_;
  std::uint64_t cap_;
  bool failed_ = false;
  std::string error_;
};

// A history file read whole is refused past this size: far more than the cap
// lets it grow to, and a bound for a file put in its place.
inline constexpr std::size_t kHistoryReadLimit = std::size_t{64} << 20;

struct HistoryLineRead {
  std::string text;  // without its line end
  std::filesystem::path file;
  std::size_t number = 0;  // 1-based, counting every line of its file
};

struct HistoryFileFailure {
  std::filesystem::path file;
  InputReadResult read;
};

struct HistoryRead {
  std::vector<HistoryLineRead> lines;  // the non-empty ones, oldest first
  // A file of the two that stands there but could not be read (a folder, a
  // FIFO, a device, one too large); a missing file is no failure.
  std::vector<HistoryFileFailure> failures;
};

// The lines of the previous file and the current one, oldest first. Every
// file goes through OpenInput, so nothing put in their place can hang the reader.
HistoryRead ReadHistory(const std::filesystem::path& file);
// Only the texts of the lines of ReadHistory.
std::vector<std::string> ReadHistoryLines(const std::filesystem::path& file);

}  // namespace korvane
