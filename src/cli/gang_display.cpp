#include "cli/gang_display.h"

#include <algorithm>
#include <chrono>

#include "cli/stream_put.h"
#include "cli/terminal_console.h"

namespace korvane::cli {

namespace {

// Often enough that the figures look alive, seldom enough to cost nothing.
constexpr auto kRedrawEvery = std::chrono::milliseconds(250);

}  // namespace

GangDisplay::GangDisplay(std::FILE* out, bool outIsTerminal, std::FILE* err, std::FILE* status,
                         std::vector<std::string> serials)
    : out_(out),
      outIsTerminal_(outIsTerminal),
      err_(err),
      status_(status),
      serials_(std::move(serials)),
      rows_(serials_.size()) {
  for (std::string& serial : serials_) serial = TerminalSafe(serial);
  if (status_ == nullptr) return;
  {
    const std::lock_guard lock(mutex_);
    Redraw();
  }
  redraw_ = std::thread([this] { Loop(); });
}

GangDisplay::~GangDisplay() { Close(); }

void GangDisplay::Watch(std::size_t slot, const GangConsole* console) {
  const std::lock_guard lock(mutex_);
  rows_.at(slot).console = console;
}

void GangDisplay::Ended(std::size_t slot, std::string_view log, std::string_view messages,
                        std::string_view endLine) {
  const std::lock_guard lock(mutex_);
  Row& row = rows_.at(slot);
  // The redraw thread reads the console through this pointer, so it is cleared under the lock
  // before the caller destroys the console.
  row.console = nullptr;
  row.endLine = endLine;
  Erase();
  const std::string& serial = serials_[slot];
  if (out_ != nullptr) Put(out_, HeadedLines(serial, outIsTerminal_ ? TerminalSafe(log) : std::string(log)));
  Put(err_, HeadedLines(serial, status_ != nullptr ? TerminalSafe(messages) : std::string(messages)));
  Redraw();
}

void GangDisplay::Close() {
  {
    const std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    Erase();
    Redraw();
  }
  wake_.notify_all();
  // Joined with mutex_ released, because Loop must get the lock back before it can see closed_ and
  // return.
  if (redraw_.joinable()) redraw_.join();
}

void GangDisplay::Loop() {
  std::unique_lock lock(mutex_);
  while (!closed_) {
    wake_.wait_for(lock, kRedrawEvery);
    // Tested again after the wait, or the lines Close drew last would be erased and drawn once
    // more.
    if (closed_) break;
    Erase();
    Redraw();
  }
}

void GangDisplay::Erase() {
  if (status_ == nullptr || drawn_ == 0) return;
  // Up drawn_ rows, to the first column, then clear to the end of the screen.
  std::fprintf(status_, "\x1b[%zuA\r\x1b[J", drawn_);
  std::fflush(status_);
  drawn_ = 0;
}

void GangDisplay::Redraw() {
  if (status_ == nullptr) return;
  const std::size_t width = TerminalColumns(status_);
  std::string lines;
  for (std::size_t slot = 0; slot < rows_.size(); ++slot) {
    const Row& row = rows_[slot];
    std::string line;
    if (!row.endLine.empty()) {
      line = serials_[slot] + "  " + row.endLine;
      // Never the last column, where the terminal would wrap.
      if (width > 1 && line.size() >= width) line.resize(width - 1);
    } else {
      const GangProgress progress = row.console != nullptr ? row.console->Progress() : GangProgress{};
      line =
          FitProgressLine(serials_[slot] + "  ", progress.position, progress.step, progress.figures, width);
    }
    lines += "\r\x1b[K" + line + "\n";
  }
  Put(status_, lines);
  drawn_ = rows_.size();
}

}  // namespace korvane::cli
