/*
 * Edits two login numbers and a master rate in a fixed-size form. The constructor fills the
 * controls from the settings, and OK runs StoreAndClose, which parses both number fields before it
 * writes anything and keeps the dialog open if one of them fails. The rate is carried as a
 * position in the MasterRates() list, so the combo box must hold the entries in that list's order.
 * Child widgets are owned by the dialog through their Qt parent.
 */
#include "ui/dialogs/spm_dialog.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <optional>

#include "settings/chip_presets.h"
#include "ui/dialog_units.h"
#include "ui/pictures.h"
#include "ui/qt_text.h"

namespace korvane::ui {

namespace {

constexpr int kWidth = 192;
constexpr int kHeight = 86;
constexpr DialogRect kFrame{6, 6, 180, 58};
constexpr DialogRect kRepeatsEdit{11, 13, 24, 12};
constexpr DialogRect kRepeatsArrows{35, 12, 12, 12};
constexpr DialogRect kRepeatsLabel{55, 14, 124, 12};
constexpr DialogRect kDelayEdit{11, 28, 24, 12};
constexpr DialogRect kDelayArrows{35, 27, 12, 12};
constexpr DialogRect kDelayLabel{55, 29, 124, 12};
// The list's closed height is one edit line; the rest of its 36 units is the
// drop-down, which shows all four rates.
constexpr DialogRect kRate{11, 43, 37, 12};
constexpr DialogRect kRateLabel{55, 44, 124, 12};
constexpr DialogRect kOk{6, 66, 180, 16};
constexpr int kIcon = 5213;
constexpr int kMaxLoginValue = 99;

// A field is taken when it holds one or two characters and starts with a
// digit; its value is its leading digits.
std::optional<std::uint8_t> LoginValue(const QString& text) {
  const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
  if (text.isEmpty() || text.size() > 2 || !isDigit(text.at(0))) return std::nullopt;
  int value = 0;
  for (const QChar c : text) {
    if (!isDigit(c)) break;
    value = value * 10 + (c.unicode() - '0');
  }
  return static_cast<std::uint8_t>(value);
}

QLineEdit* MakeCountEdit(const QString& name, const QString& purpose, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setAccessibleName(purpose);
  edit->setMaxLength(2);
  edit->setAlignment(Qt::AlignCenter);
  // The pattern also accepts an empty text, so an emptied field can still reach OK and has to be
  // turned down by LoginValue. The edit is the validator's parent and deletes it.
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  return edit;
}

QLabel* MakeLabel(const QString& text, const QString& name, const DialogRect& rect, const DialogUnits& units,
                  QWidget* parent) {
  // The parent owns the label, which is why callers can ignore the returned pointer.
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setAccessibleName(text);
  label->setGeometry(units.ToPixels(rect));
  return label;
}

// An out-of-range value becomes 0 rather than the nearest limit: 99 stays 99, but 100 gives 0.
std::uint8_t Settled(std::uint8_t stored) { return stored > kMaxLoginValue ? 0 : stored; }

}  // namespace

SpmDialog::SpmDialog(QWidget* owner, Settings& settings) : QDialog(owner), settings_(settings) {
  setObjectName(QStringLiteral("spmDialog"));
  setWindowTitle(QText<23210>());
  setAccessibleName(QText<23210>());
  setWindowIcon(PictureIcon(kIcon));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFont(FormFont());
  const DialogUnits units(font());
  setFixedSize(units.ToPixels(kWidth, kHeight));

  auto* frame = new QFrame(this);
  frame->setObjectName(QStringLiteral("spmFrame"));
  frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
  frame->setGeometry(units.ToPixels(kFrame));

  // These two writes go straight to the settings, before OK, so a reset value stays reset even if
  // the dialog is then dismissed.
  settings_.loginRepeats = Settled(settings_.loginRepeats);
  settings_.loginDelay = Settled(settings_.loginDelay);

  repeats_ = MakeCountEdit(QStringLiteral("loginRepeats"), QText<23211>(), this);
  repeats_->setGeometry(units.ToPixels(kRepeatsEdit));
  // The arrows get the same upper limit that Settled enforces, so the positions set below are
  // within their range. The edit has to exist first because it is passed in here.
  repeatsArrows_ = new UpDownArrows(repeats_, 0, kMaxLoginValue, this);
  repeatsArrows_->setGeometry(units.ToPixels(kRepeatsArrows));
  repeatsArrows_->SetPosition(settings_.loginRepeats);
  MakeLabel(QText<23211>(), QStringLiteral("loginRepeatsLabel"), kRepeatsLabel, units, this);

  delay_ = MakeCountEdit(QStringLiteral("loginDelay"), QText<23212>(), this);
  delay_->setGeometry(units.ToPixels(kDelayEdit));
  delayArrows_ = new UpDownArrows(delay_, 0, kMaxLoginValue, this);
  delayArrows_->setGeometry(units.ToPixels(kDelayArrows));
  delayArrows_->SetPosition(settings_.loginDelay);
  MakeLabel(QText<23212>(), QStringLiteral("loginDelayLabel"), kDelayLabel, units, this);

  rate_ = new QComboBox(this);
  rate_->setObjectName(QStringLiteral("masterRate"));
  rate_->setAccessibleName(QText<23213>());
  // Entries are added in list order with no sorting, so a combo index is also an index into
  // MasterRates(); StoreAndClose relies on this.
  for (const MasterRateEntry& entry : MasterRates()) rate_->addItem(ToQString(entry.label), entry.value);
  rate_->setMaxVisibleItems(static_cast<int>(MasterRates().size()));
  rate_->setCurrentIndex(static_cast<int>(MasterRateIndex(settings_.masterRate)));
  rate_->setGeometry(units.ToPixels(kRate));
  MakeLabel(QText<23213>(), QStringLiteral("masterRateLabel"), kRateLabel, units, this);

  ok_ = new QPushButton(QText<23202>(), this);
  ok_->setObjectName(QStringLiteral("ok"));
  ok_->setAccessibleName(QText<23202>());
  ok_->setGeometry(units.ToPixels(kOk));
  // As the default button, OK also answers Enter pressed in one of the number fields.
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &SpmDialog::StoreAndClose);

  // Each call places its second widget after its first, giving the chain repeats, delay, rate, OK
  // whatever order the widgets were created in.
  setTabOrder(repeats_, delay_);
  setTabOrder(delay_, rate_);
  setTabOrder(rate_, ok_);
  repeats_->setFocus();
}

void SpmDialog::StoreAndClose() {
  // Parsed values wait here until both fields have passed, so a bad delay cannot leave a new
  // repeat count stored beside the old delay.
  std::array<std::uint8_t, 2> values{};
  const std::array<QLineEdit*, 2> fields{repeats_, delay_};
  // Fields are checked from the top, so when both are bad the focus goes to the repeat count
  // first.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::optional<std::uint8_t> value = LoginValue(fields[i]->text());
    if (!value) {
      // Nothing is stored, the other field neither: the operator sees which
      // one to mend and tries again.
      fields[i]->selectAll();
      fields[i]->setFocus();
      QApplication::beep();
      return;
    }
    values[i] = *value;
  }
  // A combo box with nothing selected reports -1, which would be a huge index after the cast; the
  // first rate is taken instead.
  const int index = rate_->currentIndex() < 0 ? 0 : rate_->currentIndex();
  settings_.masterRate = MasterRates()[static_cast<std::size_t>(index)].value;
  settings_.loginRepeats = values[0];
  settings_.loginDelay = values[1];
  accept();
}

}  // namespace korvane::ui
