/*
 * Carries the console's output to the main window's widgets. Each method prepares its text or
 * numbers on the calling thread and hands a lambda to OnGuiThread, which touches the widgets. The
 * lambdas capture locals by reference, which holds only because the call has completed when it
 * returns. The progress bar works on a fixed scale of 0 to 10000, which ResetProgress must set
 * before positions from SetProgress mean anything.
 */
#include "ui/console_bridge.h"

#include <QPalette>
#include <QTime>

#include "core/text_table.h"
#include "ui/form_table.h"
#include "ui/gui_thread.h"
#include "ui/pictures.h"
#include "ui/qt_text.h"

namespace korvane::ui {

namespace {

constexpr int kProgressRange = 10000;
constexpr int kStateIconPixels = 32;

}  // namespace

// The hour is padded to two places with a space, the rest with zeros: 9, 5, 3 gives "9:05:03"
// after three spaces.
QString ClockText(int hour, int minute, int second) {
  return QString::asprintf("  %2u:%02u:%02u", static_cast<unsigned>(hour), static_cast<unsigned>(minute),
                           static_cast<unsigned>(second));
}

ConsoleBridge::ConsoleBridge(MainWindow& window, ProgrammerLink& link,
                             const std::atomic<std::uint32_t>& pendingCommand, const Settings& settings)
    : window_(window), link_(link), pendingCommand_(pendingCommand), settings_(settings) {}

void ConsoleBridge::AppendLog(std::string_view text) {
  const QString shown = ToQString(text);
  OnGuiThread(&window_, [&] { window_.Log()->Append(shown); });
}

void ConsoleBridge::ClearLog() {
  OnGuiThread(&window_, [&] { window_.Log()->Clear(); });
}

void ConsoleBridge::SetStatusText(std::string_view text) {
  const QString shown = ToQString(text);
  OnGuiThread(&window_, [&] { window_.StatusText()->setText(shown); });
}

void ConsoleBridge::SetProgress(std::uint32_t done, std::uint32_t total) {
  // A zero total would divide by zero, so the bar is left as it was.
  if (total == 0) return;
  // 32-bit arithmetic, remainder dropped: callers keep done x 10000 below 2^32.
  const std::uint32_t position = done * static_cast<std::uint32_t>(kProgressRange) / total;
  const bool finished = done >= total;
  OnGuiThread(&window_, [&] {
    QProgressBar* bar = window_.Progress();
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Highlight, finished ? QColor(0, 255, 0) : QColor(255, 0, 0));
    bar->setPalette(palette);
    // done may exceed total; the bar then stays at its full 10000 and is green.
    bar->setValue(static_cast<int>(std::min<std::uint32_t>(position, kProgressRange)));
  });
}

void ConsoleBridge::ResetProgress() {
  OnGuiThread(&window_, [&] {
    window_.Progress()->setRange(0, kProgressRange);
    window_.Progress()->setValue(0);
  });
  // Besides the position, this sets the bar back to its unfinished red.
  SetProgress(0, 100);
}

void ConsoleBridge::SetStatusBarText(std::string_view text) {
  const QString shown = ToQString(text);
  OnGuiThread(&window_, [&] { window_.StatusBarText()->setText(shown); });
}

void ConsoleBridge::UpdateClock() {
  OnGuiThread(&window_, [&] {
    const QTime now = QTime::currentTime();
    window_.Clock()->setText(ClockText(now.hour(), now.minute(), now.second()));
  });
}

void ConsoleBridge::RefreshIndicators() {
  // The facts are taken on the calling thread: the worker, which owns the
  // link, is the one that calls this almost always.
  const bool open = link_.IsOpen();
  const bool busy = pendingCommand_.load(std::memory_order_acquire) != 0;
  // A serial belongs to an open link, so it is dropped once the link is closed.
  if (!open) link_.serial.clear();
  OnGuiThread(&window_, [&] {
    // A pending command outranks the link state.
    const int large = busy ? 5105 : open ? 5103 : 5101;
    // Pictures are loaded only when the large icon changes. shownIcon_ starts at 0, so the first
    // refresh loads them.
    if (large != shownIcon_) {
      shownIcon_ = large;
      ++iconLoads_;
      window_.StateIconControl()->setPixmap(PicturePixmap(large, {kStateIconPixels, kStateIconPixels}));
      window_.StatusBarIcon()->setPixmap(PicturePixmap(open ? 5104 : 5102, {16, 16}));
    }
    // This is the label SetStatusText writes to, so a refresh replaces any text put there before.
    window_.StatusText()->setText(open ? QText<10028>() : QText<10029>());
    QString title = QText<10026>();
    if (settings_.writeDisabled != 0) title += QText<10030>();
    window_.setWindowTitle(title);
  });
}

}  // namespace korvane::ui
