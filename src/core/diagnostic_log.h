#pragma once
// The diagnostic lines of a run, at the level the user chose: on the screen
// (standard error, never mixed into the log on standard output) and, when
// asked, appended to a log file with a time stamp on every line, for sending
// with a report. Lines of a run on several programmers are headed by the
// programmer's serial. Any thread may write; each call's lines stay together.

#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace korvane {

// The levels, as korvane-cli's -q, -v, -vv and -vvv choose them.
inline constexpr int kLevelQuiet = -1;     // the verdict and errors only
inline constexpr int kLevelNormal = 0;     // the log and the messages
inline constexpr int kLevelDetail = 1;     // the programmer, each step's time, the answers given
inline constexpr int kLevelExchanges = 2;  // every exchange, decoded
inline constexpr int kLevelBytes = 3;      // and its bytes

class DiagnosticLog {
 public:
  // Takes the lines the screen is to show, every one ended by "\n" and
  // headed already; the default writes them to the screen stream.
  using ScreenWriter = std::function<void(std::string_view lines)>;

  explicit DiagnosticLog(int level = kLevelNormal) : level_(level) {}
  ~DiagnosticLog();
  DiagnosticLog(const DiagnosticLog&) = delete;
  DiagnosticLog& operator=(const DiagnosticLog&) = delete;

  int Level() const { return level_; }
  void SetScreen(std::FILE* screen) { screen_ = screen; }
  // Replaces the screen for a while (a display that must redraw around the
  // lines); an empty writer gives the screen stream back.
  void SetScreenWriter(ScreenWriter writer);
  // Opens file for appending; false, with the system's reason, when it can't be.
  bool OpenFile(const std::filesystem::path& file, std::string& reason);
  bool HasFile() const { return file_ != nullptr; }

  // Whether a line of this level goes anywhere: a caller may skip building it.
  bool Wants(int level) const { return level <= level_ && (screen_ != nullptr || file_ != nullptr); }
  // Writes text (one or more lines; a missing last line end is added) at
  // level, every line headed by "header: " when header is not empty.
  void Write(int level, std::string_view header, std::string_view text);
  // Into the file only, whatever the level: what the screen was shown
  // another way (the log, the messages, the verdict).
  void FileOnly(std::string_view header, std::string_view text);

 private:
  void ToFile(std::string_view header, std::string_view text);  // with mutex_ held

  int level_;
  std::FILE* screen_ = nullptr;
  std::FILE* file_ = nullptr;
  ScreenWriter writer_;
  std::mutex mutex_;
};

// Every line of text headed by "header: " (nothing when header is empty); a
// last line without its line end gets one.
std::string HeadedLines(std::string_view header, std::string_view text);

}  // namespace korvane
