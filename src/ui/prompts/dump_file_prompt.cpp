#include "ui/prompts/dump_file_prompt.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>

#include "ui/image_file_dialog.h"
#include "ui/pictures.h"
#include "ui/qt_text.h"

namespace korvane::ui {

namespace {

constexpr int kBrowseIconId = 5207;
constexpr int kDumpFilePictureId = 5222;

}  // namespace

DumpFilePrompt::DumpFilePrompt(std::filesystem::path& dumpFileName, QWidget* owner, const PromptWatch& watch)
    : PromptDialog(kDumpFileTemplate, owner, watch), dumpFileName_(dumpFileName) {
  SetPicture(kDumpFilePictureId);
  SetText(ToQString(Text<22100>()));
  QPushButton* browse = Button(kBrowseButtonId);
  browse->setAccessibleName(QText<9002>());
  browse->setToolTip(QText<9002>());
  // The picture beside the "..." of the form, as on the main window's button.
  if (PictureAvailable(kBrowseIconId)) browse->setIcon(PictureIcon(kBrowseIconId));
  FileNameField()->setText(PathToQString(dumpFileName_));
  FileNameField()->setFocus();
  connect(Button(kWriteButtonId), &QPushButton::clicked, this, &DumpFilePrompt::Write);
  connect(Button(kCancelButtonId), &QPushButton::clicked, this, &DumpFilePrompt::reject);
  connect(browse, &QPushButton::clicked, this, &DumpFilePrompt::Browse);
}

bool DumpFilePrompt::TakeField() {
  const QString name = FileNameField()->text();
  // QString counts UTF-16 units, so a character outside the basic plane uses two of the limit.
  if (name.size() > kMaxDumpFileName) return false;
  dumpFileName_ = QStringToPath(name);
  return true;
}

void DumpFilePrompt::Write() {
  // A name cut to fit would be another file: the operator shortens it.
  if (!TakeField()) {
    QApplication::beep();
    FileNameField()->setFocus();
    return;
  }
  done(kYesAnswer);
}

void DumpFilePrompt::reject() {
  // The result is ignored on purpose here: a name too long to keep must not block a cancel.
  TakeField();
  done(kSafeAnswer);
}

void DumpFilePrompt::Browse() {
  TakeField();
  QFileDialog dialog(this);
  SetUpImageFileDialog(dialog, true, PathToQString(dumpFileName_));
  browse_ = &dialog;
  // exec runs its own event loop, so this prompt's timer goes on ticking and can call Withdraw
  // before the next line is reached.
  const int chosen = dialog.exec();
  browse_ = nullptr;
  if (withdrawn_) {
    done(kSafeAnswer);
    return;
  }
  if (chosen != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
  // The choice goes only into the field; dumpFileName_ receives it at the next TakeField.
  if (TakeChosenPath(path)) FileNameField()->setText(path);
}

void DumpFilePrompt::Withdraw() {
  // The browse dialog runs on this prompt's stack; the prompt closes once it
  // has returned.
  if (browse_ != nullptr) {
    withdrawn_ = true;
    browse_->reject();
    return;
  }
  // The field is not taken here, so text typed since the last button is dropped.
  done(kSafeAnswer);
}

}  // namespace korvane::ui
