#include "cli/terminal_console.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>

namespace korvane::cli {

namespace {

// Set by SIGWINCH: the next draw takes the new width and clears the rows the
// old line now wraps onto.
std::atomic<bool> g_resized{false};
struct sigaction g_previousWinch {};

extern "C" void OnResize(int /*signal*/) { g_resized.store(true, std::memory_order_relaxed); }

// Status texts are one line; a stray line end would break the redrawn line.
std::string OneLine(std::string_view text) {
  std::string line(text);
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// After a narrowing resize the drawn line may fill several rows: the rows
// above the cursor are cleared, the cursor's own row is left to the caller.
void ClearWrappedRows(std::FILE* stream, std::size_t drawnColumns) {
  if (!g_resized.exchange(false, std::memory_order_relaxed)) return;
  const std::size_t columns = TerminalColumns(stream);
  const std::size_t rows = columns > 0 && drawnColumns > 0 ? (drawnColumns + columns - 1) / columns : 1;
  for (std::size_t row = 1; row < rows; ++row) std::fputs("\r\x1b[K\x1b[A", stream);
}

}  // namespace

TerminalConsole::TerminalConsole(const ConsoleStreams& streams, const Clock* clock)
    : streams_(streams), clock_(clock) {
  if (clock_ != nullptr) timer_.Begin(clock_->NowMs());
  if (streams_.status != nullptr && streams_.statusIsTerminal) {
    struct sigaction action {};
    action.sa_handler = OnResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    watchesResize_ = ::sigaction(SIGWINCH, &action, &g_previousWinch) == 0;
  }
}

TerminalConsole::~TerminalConsole() {
  Finish();
  if (watchesResize_) ::sigaction(SIGWINCH, &g_previousWinch, nullptr);
}

std::string TerminalSafe(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\n' && c != '\r' && c != '\t') || byte == 0x7F) c = '?';
  }
  return out;
}

std::string ToTerminalLineEnds(std::string_view text, bool& heldCr) {
  std::string out;
  out.reserve(text.size() + 1);
  for (char c : text) {
    if (heldCr) {
      heldCr = false;
      if (c != '\n') out.push_back('\r');
    }
    if (c == '\r') {
      heldCr = true;
      continue;
    }
    out.push_back(c);
  }
  return out;
}

void TerminalConsole::AppendLog(std::string_view text) {
  const std::string piece = ToTerminalLineEnds(text, heldCr_);
  Emit(streams_.logIsTerminal ? TerminalSafe(piece) : piece);
}

void TerminalConsole::Emit(std::string_view text) {
  if (text.empty()) return;
  if (streams_.keepTranscript) transcript_.append(text);
  if (streams_.log == nullptr) return;
  if (!SharedScreen()) {
    EraseStatus();
    Write(text);
    DrawStatus();
    return;
  }
  pending_.append(text);
  const std::size_t lineEnd = pending_.rfind('\n');
  if (lineEnd != std::string::npos) {
    EraseStatus();
    Write(std::string_view(pending_).substr(0, lineEnd + 1));
    pending_.erase(0, lineEnd + 1);
  }
  DrawStatus();
}

void TerminalConsole::Write(std::string_view text) {
  if (text.empty()) return;
  std::fwrite(text.data(), 1, text.size(), streams_.log);
  std::fflush(streams_.log);
  last_ = text.back();
}

void TerminalConsole::ClearLog() { transcript_.clear(); }

void TerminalConsole::SetStatusText(std::string_view text) {
  status_ = TerminalSafe(OneLine(text));
  DrawStatus();
}

void TerminalConsole::ResetProgress() { SetProgress(0, 100); }

void TerminalConsole::SetProgress(std::uint32_t done, std::uint32_t total) {
  const std::optional<std::uint32_t> position = ProgressPosition(done, total);
  if (!position) return;
  position_ = *position;
  DrawStatus();
}

void TerminalConsole::SetStep(const CommandStep& step) {
  if (clock_ != nullptr) timer_.Step(step, clock_->NowMs());
  step_ = StepLabel(step);
  DrawStatus();
}

void TerminalConsole::SetStatusBarText(std::string_view text) {
  if (streams_.status == nullptr || !streams_.statusIsTerminal) return;
  EraseStatus();
  const std::string line = TerminalSafe(OneLine(text));
  std::fprintf(streams_.status, "%s\n", line.c_str());
  DrawStatus();
}

void TerminalConsole::DrawStatus() {
  if (streams_.status == nullptr || !streams_.statusIsTerminal) return;
  if (status_.empty() && pending_.empty()) return;
  // On a shared screen the log's unfinished line says what is being done.
  const std::string head = pending_.empty() ? status_ + " " : pending_;
  ProgressFigures figures;
  if (clock_ != nullptr) figures = timer_.Figures(position_, clock_->NowMs());
  // A line wider than the terminal wraps, and a redraw would clear only its
  // last row: the line is fitted to the width.
  const std::size_t columns = TerminalColumns(streams_.status);
  const std::string line = FitProgressLine(head, position_, step_, figures, columns);
  if (statusDrawn_) ClearWrappedRows(streams_.status, drawnColumns_);
  std::fprintf(streams_.status, "\r\x1b[K%s", line.c_str());
  std::fflush(streams_.status);
  drawnColumns_ = DisplayWidth(line);
  statusDrawn_ = true;
}

void TerminalConsole::EraseStatus() {
  if (!statusDrawn_) return;
  ClearWrappedRows(streams_.status, drawnColumns_);
  std::fputs("\r\x1b[K", streams_.status);
  std::fflush(streams_.status);
  statusDrawn_ = false;
}

void TerminalConsole::YieldScreen() {
  EraseStatus();
  if (!pending_.empty()) {
    Write(pending_);
    pending_.clear();
  }
  if (streams_.log != nullptr && SharedScreen() && last_ != '\n') Write("\n");
}

void TerminalConsole::Finish() {
  if (heldCr_) {
    heldCr_ = false;
    Emit("\r");
  }
  if (SharedScreen()) {
    // The log has the last word on a shared screen: the bar goes.
    EraseStatus();
    Write(pending_);
    pending_.clear();
  }
  // A log whose last line has no line end still ends in one, so the last
  // line of a file or pipe is a line to the tools that read it.
  if (streams_.log != nullptr && last_ != '\n') Write("\n");
  if (statusDrawn_) {
    std::fputc('\n', streams_.status);
    std::fflush(streams_.status);
    statusDrawn_ = false;
  }
  status_.clear();
}

}  // namespace korvane::cli
