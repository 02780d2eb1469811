#pragma once
// The operator console on a terminal: the log goes to one stream exactly as
// the engine writes it, with its CR LF line ends turned into LF; the status
// text and a progress bar share one redrawn line on another stream, and only
// when that stream is a terminal (a redrawn line in a file or pipe is noise).
// When both streams are the terminal, the log's unfinished last line is held
// back and shown at the head of the redrawn line, so the bar never wipes it:
// "Code memory reading (98304 bytes)... [#####.....]  42%" becomes
// "Code memory reading (98304 bytes)... Ok." when the line ends.
// With a clock the line also tells the step, the time gone and left, and the
// throughput (see progress_line.h); after a resize of the terminal the next
// redraw clears every row the old line wrapped onto.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/progress_line.h"
#include "core/clock.h"
#include "core/operator_console.h"

namespace korvane::cli {

struct ConsoleStreams {
  std::FILE* log = nullptr;     // nullptr: the log is only kept (see keepTranscript)
  bool logIsTerminal = false;   // a terminal gets a last line end the log may lack
  std::FILE* status = nullptr;  // nullptr: no status line
  bool statusIsTerminal = false;
  bool keepTranscript = false;  // keep the log text for a summary at the end
};

class TerminalConsole final : public OperatorConsole {
 public:
  // clock: the run's clock, for the figures of the progress line; none without one.
  explicit TerminalConsole(const ConsoleStreams& streams, const Clock* clock = nullptr);
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;
  ~TerminalConsole() override;

  void AppendLog(std::string_view text) override;
  // One command runs per process, so there is no earlier log to clear on a
  // stream; the transcript starts afresh.
  void ClearLog() override;
  void SetStatusText(std::string_view text) override;
  void ResetProgress() override;
  void SetStatusBarText(std::string_view text) override;
  void UpdateClock() override {}
  void RefreshIndicators() override {}
  void SetProgress(std::uint32_t done, std::uint32_t total) override;
  void SetStep(const CommandStep& step) override;

  // Writes a CR held back from the last append and ends the status line and
  // the log's last line, so the shell prompt starts on a line of its own.
  void Finish();

  // Before a question takes the screen: the status line goes and the log's
  // unfinished line is shown as it stands, ended, so the question starts on
  // a line of its own.
  void YieldScreen();

  // The log as it went out (LF line ends), when keepTranscript is set.
  const std::string& Transcript() const { return transcript_; }

 private:
  void Emit(std::string_view text);
  void Write(std::string_view text);
  void DrawStatus();
  void EraseStatus();
  bool SharedScreen() const { return streams_.logIsTerminal && streams_.statusIsTerminal && streams_.status; }

  ConsoleStreams streams_;
  const Clock* clock_ = nullptr;
  ProgressTimer timer_;
  std::string step_;
  std::size_t drawnColumns_ = 0;  // of the line on the screen, to clear all its rows
  bool watchesResize_ = false;
  std::string transcript_;
  std::string status_;
  std::string pending_;         // the log's unfinished last line, on a shared screen
  std::uint32_t position_ = 0;  // 0..10000, as the progress bar counts
  bool heldCr_ = false;         // a CR at the end of the last append, waiting for its LF
  char last_ = '\n';            // the last character written to the log stream
  bool statusDrawn_ = false;
};

// Text from outside (a device's serial string, a user's chip table) shown on
// a terminal: control characters other than line ends and tabs become '?',
// so no text can send the terminal escape sequences.
std::string TerminalSafe(std::string_view text);

// CR LF becomes LF; a lone CR stays. heldCr carries a trailing CR from one
// piece of text to the next, so a line end split across two appends still
// becomes a single LF.
std::string ToTerminalLineEnds(std::string_view text, bool& heldCr);

}  // namespace korvane::cli
