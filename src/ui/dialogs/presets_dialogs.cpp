#include "ui/dialogs/presets_dialogs.h"

#include "ui/dialogs/sign_scan_dialog.h"
#include "ui/dialogs/spm_dialog.h"
#include "ui/window_placement.h"

namespace korvane::ui {

void ShowSignScanDialog(QWidget* owner, Settings& settings, const AutosetRule& applyAutosetRule) {
  {
    SignScanDialog dialog(owner, settings, applyAutosetRule);
    PlaceOverOwner(&dialog, owner);
    dialog.exec();
  }
  // However the dialog ended, the main window goes back to what the stored
  // groups allow, undoing what the clicks showed meanwhile.
  if (applyAutosetRule) applyAutosetRule(settings.signScan);
}

void ShowSpmDialog(QWidget* owner, Settings& settings) {
  SpmDialog dialog(owner, settings);
  PlaceOverOwner(&dialog, owner);
  dialog.exec();
}

}  // namespace korvane::ui
