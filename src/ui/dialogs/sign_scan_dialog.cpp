/*
 * Lets the operator pick scan groups with five check boxes that start from the stored mask. Each
 * click passes the mask of the ticked boxes to the caller's rule as a preview, while the settings
 * change only when OK runs StoreAndClose. Closing in another way leaves the stored mask as it was,
 * and the preview is for the caller to undo.
 */
#include "ui/dialogs/sign_scan_dialog.h"

#include <QGroupBox>
#include <utility>

#include "settings/chip_presets.h"
#include "ui/dialog_units.h"
#include "ui/pictures.h"
#include "ui/qt_text.h"

namespace korvane::ui {

namespace {

constexpr int kWidth = 204;
constexpr int kHeight = 119;
constexpr DialogRect kGroupBox{8, 4, 188, 90};
// One box per scan group, in the order of the groups.
constexpr std::array<DialogRect, 5> kBoxes{{
    {16, 16, 170, 12},
    {16, 30, 170, 12},
    {16, 44, 170, 12},
    {16, 58, 170, 12},
    {16, 72, 170, 12},
}};
constexpr std::array<const char*, 5> kBoxNames{"scanUoc", "scanLeader", "scanUoc3", "scanTopPainter",
                                               "scanTopFighter"};
constexpr DialogRect kOk{8, 98, 188, 16};
constexpr int kIcon = 5211;

}  // namespace

SignScanDialog::SignScanDialog(QWidget* owner, Settings& settings, AutosetRule applyAutosetRule)
    : QDialog(owner), settings_(settings), applyAutosetRule_(std::move(applyAutosetRule)) {
  setObjectName(QStringLiteral("signScanDialog"));
  setWindowTitle(QText<23200>());
  setAccessibleName(QText<23200>());
  setWindowIcon(PictureIcon(kIcon));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFont(FormFont());
  // The units are measured from the dialog's own font, so this must follow setFont; otherwise the
  // pixel sizes would not match the text.
  const DialogUnits units(font());
  setFixedSize(units.ToPixels(kWidth, kHeight));

  auto* group = new QGroupBox(QText<23201>(), this);
  group->setObjectName(QStringLiteral("scanForGroup"));
  group->setAccessibleName(QText<23201>().trimmed());
  group->setGeometry(units.ToPixels(kGroupBox));

  const auto groups = ScanGroups();
  // The index ties together the group, its rectangle, its object name and its box, so all four
  // lists must keep the same order and length.
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    auto* box = new QCheckBox(ToQString(Text(groups[i].label)), this);
    box->setObjectName(QString::fromLatin1(kBoxNames[i]));
    box->setAccessibleName(box->text());
    box->setGeometry(units.ToPixels(kBoxes[i]));
    box->setChecked((settings_.signScan & groups[i].bit) != 0);
    // The main window shows at once what these groups would allow, nothing
    // is stored until OK.
    connect(box, &QCheckBox::clicked, this, [this] {
      if (applyAutosetRule_) applyAutosetRule_(CheckedGroups());
    });
    boxes_[i] = box;
  }

  ok_ = new QPushButton(QText<23202>(), this);
  ok_->setObjectName(QStringLiteral("ok"));
  ok_->setAccessibleName(QText<23202>());
  ok_->setGeometry(units.ToPixels(kOk));
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &SignScanDialog::StoreAndClose);
}

// Builds the mask by OR-ing the bits of the ticked boxes: bits 0x01 and 0x04 would give 0x05, and
// no ticked box gives 0.
std::uint8_t SignScanDialog::CheckedGroups() const {
  const auto groups = ScanGroups();
  std::uint8_t bits = 0;
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    if (boxes_[i]->isChecked()) bits = static_cast<std::uint8_t>(bits | groups[i].bit);
  }
  return bits;
}

void SignScanDialog::StoreAndClose() {
  // The new mask is made from the old one as well as the boxes, not from the boxes alone.
  settings_.signScan = WithScanGroups(settings_.signScan, CheckedGroups());
  accept();
}

}  // namespace korvane::ui
