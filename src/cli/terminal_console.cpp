#include "cli/terminal_console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace korvane::cli {

namespace {

constexpr std::uint32_t kFullBar = 10000;
constexpr std::size_t kBarWidth = 30;

// Status texts are one line; a stray line end would break the redrawn line.
std::string OneLine(std::string_view text) {
  std::string line(text);
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

}  // namespace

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
  if (total == 0) return;
  const std::uint64_t scaled = std::uint64_t{done} * kFullBar / total;
  position_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(scaled, kFullBar));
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
  const std::size_t filled = position_ * kBarWidth / kFullBar;
  std::string bar(filled, '#');
  bar.append(kBarWidth - filled, '.');
  // On a shared screen the log's unfinished line says what is being done.
  std::string head = pending_.empty() ? status_ + " " : pending_;
  // A line wider than the terminal wraps, and the next redraw would clear
  // only its last row: keep the end of the text, where the news is.
  winsize size{};
  if (::ioctl(::fileno(streams_.status), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    const std::size_t room = size.ws_col > kBarWidth + 8 ? size.ws_col - kBarWidth - 8 : 0;
    if (head.size() > room) head.erase(0, head.size() - room);
  }
  std::fprintf(streams_.status, "\r\x1b[K%s[%s] %3u%%", head.c_str(), bar.c_str(),
               static_cast<unsigned>(position_ / 100));
  std::fflush(streams_.status);
  statusDrawn_ = true;
}

void TerminalConsole::EraseStatus() {
  if (!statusDrawn_) return;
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
