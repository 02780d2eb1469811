#pragma once
// The SPM presets: how often and how fast the programmer tries to put a chip
// into programming mode, and the master rate of its bus.

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include "settings/settings.h"
#include "ui/dialogs/up_down_arrows.h"

namespace korvane::ui {

class SpmDialog : public QDialog {
  Q_OBJECT

 public:
  // Opening resets a stored count or delay above 99 to 0 at once: the field
  // could not show it, and OK could not keep it.
  SpmDialog(QWidget* owner, Settings& settings);

 private:
  void StoreAndClose();

  Settings& settings_;
  QLineEdit* repeats_ = nullptr;
  QLineEdit* delay_ = nullptr;
  UpDownArrows* repeatsArrows_ = nullptr;
  UpDownArrows* delayArrows_ = nullptr;
  QComboBox* rate_ = nullptr;
  QPushButton* ok_ = nullptr;
};

}  // namespace korvane::ui
