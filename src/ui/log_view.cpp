#include "ui/log_view.h"

#include <QScrollBar>
#include <QTextCursor>

namespace korvane::ui {

namespace {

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
}

void LogView::Append(QStringView text) {
  const QString before = log_;
  const LogChange change = AppendToLog(log_, text);
  if (change.cutFromFront > before.size()) {
    // The text itself held more than the log keeps: show the log afresh.
    setPlainText(Shown(log_));
  } else {
    // Edited in place rather than refilled, so a flood of report lines costs
    // what the lines cost, not the whole log each time.
    QTextCursor cursor(document());
    if (change.appended) {
      cursor.movePosition(QTextCursor::End);
      cursor.insertText(Shown(text));
    }
    if (change.cutFromFront > 0) {
      const qsizetype shownCut = Shown(QStringView(before).first(change.cutFromFront)).size();
      cursor.setPosition(0);
      cursor.setPosition(static_cast<int>(shownCut), QTextCursor::KeepAnchor);
      cursor.removeSelectedText();
    }
  }
  ShowEnd();
}

void LogView::Clear() {
  log_.clear();
  clear();
  ShowEnd();
}

void LogView::ShowEnd() {
  QTextCursor caret = textCursor();
  const int length = document()->characterCount() - 1;
  caret.setPosition(length > 0 ? length - 1 : 0);
  setTextCursor(caret);
  ensureCursorVisible();
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

}  // namespace korvane::ui
