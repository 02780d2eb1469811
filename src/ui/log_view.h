#pragma once
// The operator's log. It keeps the text exactly as the engine wrote it
// (CR LF line ends), fewer than 16384 characters and at most 100 line feeds,
// and shows its end. The widget shows the same text with plain line breaks.

#include <QPlainTextEdit>
#include <QString>
#include <QStringView>
#include <QTimer>

namespace korvane::ui {

inline constexpr qsizetype kLogCapacity = 16384;
inline constexpr int kLogLineFeeds = 100;

// The log rule on the text alone: a text that would bring the log to 16384
// characters or more is dropped; then everything up to and including the
// 101st line feed from the end goes. Returns how many characters were cut
// from the front; appended tells whether the text was taken.
struct LogChange {
  qsizetype cutFromFront = 0;
  bool appended = false;
};
LogChange AppendToLog(QString& log, QStringView text);

class LogView : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit LogView(QWidget* parent = nullptr);

  void Append(QStringView text);
  void Clear();
  // The text as the engine wrote it; the widget shows it within a frame.
  const QString& Text() const { return log_; }
  // Shows the text now.
  void Show();

 private:
  QString log_;
  QTimer show_;
};

}  // namespace korvane::ui
