#include "ui/log_view.h"

#include <QScrollBar>
#include <QTextCursor>

namespace korvane::ui {

namespace {

constexpr int kShowDelayMs = 15;

// What the widget shows for a piece of the log: the CR of every line end
// dropped, which a plain text widget would otherwise show as a second break.
QString Shown(QStringView text) {
  QString shown = text.toString();
  shown.remove(u'\r');
  return shown;
}

}  // namespace

LogChange AppendToLog(QString& log, QStringView text) {
  LogChange change;
  if (log.size() + text.size() < kLogCapacity) {
    log.append(text);
    change.appended = true;
  }
  int lineFeeds = 0;
  for (qsizetype i = log.size() - 1; i >= 0; --i) {
    if (log[i] != u'\n') continue;
    if (++lineFeeds == kLogLineFeeds + 1) {
      change.cutFromFront = i + 1;
      log.remove(0, i + 1);
      break;
    }
  }
  return change;
}

LogView::LogView(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setUndoRedoEnabled(false);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  show_.setSingleShot(true);
  show_.setInterval(kShowDelayMs);
  connect(&show_, &QTimer::timeout, this, [this] { Show(); });
}

void LogView::Append(QStringView text) {
  AppendToLog(log_, text);
  // A command writes hundreds of report lines, each its own call from the
  // worker; showing each one would lay the text out and paint it per line.
  // The text is shown once a frame's time after the first of a burst.
  if (!show_.isActive()) show_.start();
}

void LogView::Clear() {
  log_.clear();
  Show();
}

void LogView::Show() {
  show_.stop();
  setPlainText(Shown(log_));
  // The caret just before the last character, then the end in view.
  QTextCursor caret = textCursor();
  const int length = document()->characterCount() - 1;
  caret.setPosition(length > 0 ? length - 1 : 0);
  setTextCursor(caret);
  ensureCursorVisible();
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

}  // namespace korvane::ui
