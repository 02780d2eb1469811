#include "ui/image_file_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include "core/text_table.h"
#include "settings/settings.h"
#include "ui/qt_text.h"

namespace korvane::ui {

void SetUpImageFileDialog(QFileDialog& dialog, bool bin, const QString& current) {
  dialog.setWindowTitle(bin ? QText<9002>() : QText<9001>());
  // Qt's own dialog: the file may be one still to be written, and whether it
  // may be replaced is asked when it is written.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(DialogFilters(bin ? Text<9004>() : Text<9003>()));
  if (current.isEmpty()) {
    dialog.setDirectory(QDir::currentPath());
  } else {
    const QFileInfo info(current);
    dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
  }
}

bool TakeChosenPath(const QString& chosen) {
  if (chosen.size() <= static_cast<qsizetype>(kFileNameMaxUnits)) return true;
  QApplication::beep();
  return false;
}

}  // namespace korvane::ui
