#pragma once
// The sign-scan presets: which family groups the signature scan looks for.

#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <array>
#include <cstdint>

#include "settings/settings.h"
#include "ui/dialogs/presets_dialogs.h"

namespace korvane::ui {

class SignScanDialog : public QDialog {
  Q_OBJECT

 public:
  SignScanDialog(QWidget* owner, Settings& settings, AutosetRule applyAutosetRule);

  // The group bits as the boxes stand.
  std::uint8_t CheckedGroups() const;

 private:
  void StoreAndClose();

  Settings& settings_;
  AutosetRule applyAutosetRule_;
  std::array<QCheckBox*, 5> boxes_{};
  QPushButton* ok_ = nullptr;
};

}  // namespace korvane::ui
