#pragma once
// "History...": the last lines of the command history of both programs as a
// read-only table, newest first. It stays open beside the main window and is
// read again whenever a command ends.

#include <QDialog>
#include <QLabel>
#include <QTableWidget>
#include <filesystem>

namespace korvane::ui {

class HistoryWindow : public QDialog {
  Q_OBJECT

 public:
  // The lines shown at most: the newest of both files.
  static constexpr int kShownLines = 200;

  HistoryWindow(QWidget* owner, std::filesystem::path file);

  // Reads the file again and shows what it holds now.
  void Refresh();

  QTableWidget* Table() const { return table_; }

 private:
  std::filesystem::path file_;
  QLabel* heading_ = nullptr;
  QTableWidget* table_ = nullptr;
};

}  // namespace korvane::ui
