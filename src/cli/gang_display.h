#pragma once
// The screen of a run on several programmers at once. On a terminal the
// status stream shows one redrawn line per programmer (serial, step,
// progress, time left); each programmer's log is written whole when its
// command ends, every line headed by its serial, so the logs of programmers
// that run at once never mix, in a pipe or a file either.

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/gang_console.h"
#include "core/diagnostic_log.h"

namespace korvane::cli {

class GangDisplay {
 public:
  // status: the terminal the lines are drawn on, or nullptr for none.
  GangDisplay(std::FILE* out, bool outIsTerminal, std::FILE* err, std::FILE* status,
              std::vector<std::string> serials);
  ~GangDisplay();
  GangDisplay(const GangDisplay&) = delete;
  GangDisplay& operator=(const GangDisplay&) = delete;

  // The console of the slot-th programmer, once its command begins.
  void Watch(std::size_t slot, const GangConsole* console);
  // The slot-th programmer is done: its log (for out) and its messages (for
  // err) are written whole, and its line says how it ended.
  void Ended(std::size_t slot, std::string_view log, std::string_view messages, std::string_view endLine);
  // The lines are drawn for the last time and stay on the screen.
  void Close();

 private:
  struct Row {
    const GangConsole* console = nullptr;
    std::string endLine;  // set when the command has ended
  };

  void Redraw();  // with mutex_ held
  void Erase();   // with mutex_ held
  void Loop();

  std::FILE* out_;  // nullptr: the logs are not written (a --json run)
  bool outIsTerminal_;
  std::FILE* err_;
  std::FILE* status_;
  std::vector<std::string> serials_;
  std::vector<Row> rows_;
  std::size_t drawn_ = 0;  // lines on the screen below the cursor's row
  bool closed_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread redraw_;
};

}  // namespace korvane::cli
