#include "ui/history_window.h"

#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>
#include <string>
#include <vector>

#include "core/text_table.h"
#include "history/history.h"
#include "ui/dialog_units.h"
#include "ui/pictures.h"
#include "ui/qt_text.h"

namespace korvane::ui {

namespace {

constexpr int kWidth = 420;
constexpr int kHeight = 220;
constexpr int kIcon = 5212;

QTableWidgetItem* Cell(const std::string& text) {
  auto* item = new QTableWidgetItem(ToQString(text.empty() ? std::string("-") : text));
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return item;
}

// The file by its name alone: the folder is the same for most lines and
// would crowd the column.
std::string FileName(const std::string& path) {
  if (path.empty()) return {};
  return std::filesystem::path(path).filename().string();
}

}  // namespace

HistoryWindow::HistoryWindow(QWidget* owner, std::filesystem::path file)
    : QDialog(owner), file_(std::move(file)) {
  setObjectName(QStringLiteral("historyWindow"));
  setWindowTitle(QText<23540>());
  setAccessibleName(QText<23540>());
  setWindowIcon(PictureIcon(kIcon));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFont(FormFont());
  const DialogUnits units(font());
  resize(units.ToPixels(kWidth, kHeight));

  auto* layout = new QVBoxLayout(this);
  heading_ = new QLabel(this);
  heading_->setObjectName(QStringLiteral("historyHeading"));
  heading_->setWordWrap(true);
  layout->addWidget(heading_);

  table_ = new QTableWidget(0, 6, this);
  table_->setObjectName(QStringLiteral("historyTable"));
  table_->setAccessibleName(QText<23540>());
  table_->setHorizontalHeaderLabels(
      {QText<23541>(), QText<23542>(), QText<23543>(), QText<23544>(), QText<23545>(), QText<23546>()});
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->verticalHeader()->setVisible(false);
  table_->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(table_);

  auto* close = new QPushButton(QText<23549>(), this);
  close->setObjectName(QStringLiteral("close"));
  close->setAccessibleName(QText<23549>());
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  layout->addWidget(close, 0, Qt::AlignRight);

  Refresh();
}

void HistoryWindow::Refresh() {
  std::vector<std::string> lines = ReadHistoryLines(file_);
  const std::size_t shown = std::min<std::size_t>(lines.size(), kShownLines);
  heading_->setText(ToQString(FormatText<23548>(static_cast<unsigned>(shown), file_.string())));
  table_->setRowCount(static_cast<int>(shown));
  for (std::size_t row = 0; row < shown; ++row) {
    const std::string& line = lines[lines.size() - 1 - row];
    const int r = static_cast<int>(row);
    const std::optional<HistoryEntry> entry = ParseHistoryLine(line);
    if (!entry) {
      // Said so in its row; the lines around it are shown as they are.
      table_->setItem(r, 0, Cell(std::string(Text<23547>())));
      for (int column = 1; column < 6; ++column) table_->setItem(r, column, Cell({}));
      continue;
    }
    table_->setItem(r, 0, Cell(entry->time));
    table_->setItem(r, 1, Cell(entry->command));
    std::string chip = entry->chip;
    if (!entry->records.empty()) chip += " (" + entry->records.front() + ")";
    table_->setItem(r, 2, Cell(chip));
    table_->setItem(r, 3, Cell(FileName(entry->file)));
    table_->setItem(r, 4, Cell(entry->outcome));
    table_->setItem(r, 5, Cell(entry->programmer));
  }
  table_->resizeColumnsToContents();
}

}  // namespace korvane::ui
