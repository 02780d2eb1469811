#include "ui/dialogs/add_chip_dialog.h"

#include <utility>

#include "chipdb/chip_tables.h"
#include "chipdb/user_records.h"
#include "core/text_table.h"
#include "image/image.h"
#include "settings/chip_presets.h"
#include "ui/dialog_units.h"
#include "ui/pictures.h"
#include "ui/qt_text.h"
#include "ui/window_placement.h"

namespace korvane::ui {

namespace {

constexpr int kWidth = 262;
constexpr int kHeight = 158;
constexpr int kLabelWidth = 50;
constexpr DialogRect kNameLabel{6, 8, kLabelWidth, 10};
constexpr DialogRect kName{60, 6, 196, 12};
constexpr DialogRect kFamilyLabel{6, 24, kLabelWidth, 10};
constexpr DialogRect kFamily{60, 22, 100, 12};
constexpr DialogRect kCodeLabel{6, 40, kLabelWidth, 10};
constexpr DialogRect kCode{60, 38, 60, 12};
constexpr DialogRect kCharLabel{6, 56, kLabelWidth, 10};
constexpr DialogRect kChar{60, 54, 60, 12};
constexpr DialogRect kTeletext{130, 39, 80, 10};
constexpr DialogRect kTableLabel{6, 72, 250, 18};
constexpr DialogRect kLine{6, 92, 250, 12};
constexpr DialogRect kRefusal{6, 108, 250, 26};
constexpr DialogRect kAdd{146, 138, 52, 14};
constexpr DialogRect kCancel{204, 138, 52, 14};
constexpr int kIcon = 5212;

template <typename W>
W* Place(W* widget, const QString& name, const QString& accessible, const DialogRect& rect,
         const DialogUnits& units) {
  widget->setObjectName(name);
  widget->setAccessibleName(accessible);
  widget->setGeometry(units.ToPixels(rect));
  return widget;
}

QLabel* MakeLabel(QWidget* parent, const QString& text, const QString& name, const DialogRect& rect,
                  const DialogUnits& units) {
  return Place(new QLabel(text, parent), name, text, rect, units);
}

ChipMode ModeOf(FamilyMask family) {
  for (const ChipTypeEntry& type : ChipTypes()) {
    if (FamilyMaskOf(type.mode) == family) return type.mode;
  }
  return ChipMode::kUoc;
}

}  // namespace

AddChipDialog::AddChipDialog(QWidget* owner, AddChipFacts facts) : QDialog(owner), facts_(std::move(facts)) {
  setObjectName(QStringLiteral("addChipDialog"));
  setWindowTitle(QText<23522>());
  setAccessibleName(QText<23522>());
  setWindowIcon(PictureIcon(kIcon));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFont(FormFont());
  const DialogUnits units(font());
  setFixedSize(units.ToPixels(kWidth, kHeight));

  MakeLabel(this, QText<23523>(), QStringLiteral("nameLabel"), kNameLabel, units);
  nameEdit_ = Place(new QLineEdit(this), QStringLiteral("name"), QText<23523>(), kName, units);
  nameEdit_->setMaxLength(static_cast<int>(kChipNameLimit) + 1);
  MakeLabel(this, QText<23524>(), QStringLiteral("familyLabel"), kFamilyLabel, units);
  family_ = Place(new QComboBox(this), QStringLiteral("family"), QText<23524>(), kFamily, units);
  MakeLabel(this, QText<23525>(), QStringLiteral("codeSizeLabel"), kCodeLabel, units);
  codeSize_ = Place(new QComboBox(this), QStringLiteral("codeSize"), QText<23525>(), kCode, units);
  MakeLabel(this, QText<23526>(), QStringLiteral("charSizeLabel"), kCharLabel, units);
  charSize_ = Place(new QComboBox(this), QStringLiteral("charSize"), QText<23526>(), kChar, units);
  teletext_ = Place(new QCheckBox(QText<23527>(), this), QStringLiteral("teletext"), QText<23527>(),
                    kTeletext, units);
  const QString table = facts_.table.empty() ? QStringLiteral("-") : PathToQString(facts_.table);
  tableLabel_ = MakeLabel(this, ToQString(FormatText<23528>(table.toStdString())),
                          QStringLiteral("tableLabel"), kTableLabel, units);
  tableLabel_->setWordWrap(true);
  tableLabel_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  lineEdit_ = Place(new QLineEdit(this), QStringLiteral("recordLine"), tableLabel_->text(), kLine, units);
  lineEdit_->setReadOnly(true);
  refusal_ = MakeLabel(this, QString(), QStringLiteral("refusal"), kRefusal, units);
  refusal_->setWordWrap(true);
  refusal_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  refusal_->setStyleSheet(QStringLiteral("color: #b00000;"));
  add_ = Place(new QPushButton(QText<23529>(), this), QStringLiteral("add"), QText<23529>(), kAdd, units);
  add_->setDefault(true);
  cancel_ =
      Place(new QPushButton(QText<23530>(), this), QStringLiteral("cancel"), QText<23530>(), kCancel, units);

  FillFamilies();
  PickFamily();
  connect(family_, &QComboBox::currentIndexChanged, this, [this] { PickFamily(); });
  for (QComboBox* list : {codeSize_, charSize_}) {
    connect(list, &QComboBox::currentIndexChanged, this, [this] { ShowLine(); });
  }
  connect(teletext_, &QCheckBox::toggled, this, [this] { ShowLine(); });
  connect(nameEdit_, &QLineEdit::textChanged, this, [this] {
    refusal_->clear();
    ShowLine();
  });
  connect(add_, &QPushButton::clicked, this, &AddChipDialog::Add);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  setTabOrder(nameEdit_, family_);
  setTabOrder(family_, codeSize_);
  setTabOrder(codeSize_, teletext_);
  setTabOrder(teletext_, charSize_);
  setTabOrder(charSize_, add_);
  setTabOrder(add_, cancel_);
  nameEdit_->setFocus();
}

// The families of the groups that answered; the UOC group's words do not
// tell its three apart, so the operator picks one, UOC / UOC+ first.
void AddChipDialog::FillFamilies() {
  const FamilyMask answered = RecordableFamilies(facts_.signature);
  for (const ChipTypeEntry& type : ChipTypes()) {
    const FamilyMask family = FamilyMaskOf(type.mode);
    if ((answered & family) == 0) continue;
    family_->addItem(ToQString(type.label), static_cast<uint>(family));
  }
  family_->setEnabled(family_->count() > 1);
}

// The window's defaults for the chip type, as picking it in the main window sets them.
void AddChipDialog::PickFamily() {
  const auto family = static_cast<FamilyMask>(family_->currentData().toUInt());
  const ChipMode mode = ModeOf(family);
  Settings settings = facts_.settings;
  PickChipType(settings, mode);
  const ChipControls controls = ControlsOf(mode);
  const QSignalBlocker blockCode(codeSize_);
  const QSignalBlocker blockChar(charSize_);
  const QSignalBlocker blockTeletext(teletext_);
  codeSize_->clear();
  for (const CodeSizeEntry& entry : OfferedCodeSizes(mode)) {
    codeSize_->addItem(ToQString(entry.label), static_cast<uint>(entry.bytes));
    if (entry.bytes == settings.codeSize) codeSize_->setCurrentIndex(codeSize_->count() - 1);
  }
  charSize_->clear();
  for (const CharSizeEntry& entry : OfferedCharSizes(mode)) {
    charSize_->addItem(ToQString(entry.label), static_cast<uint>(entry.words));
    if (entry.words == settings.charSize) charSize_->setCurrentIndex(charSize_->count() - 1);
  }
  teletext_->setChecked(settings.teletext != 0);
  codeSize_->setEnabled(controls.teletext && codeSize_->count() > 1);
  charSize_->setEnabled(controls.charSize && charSize_->count() > 1);
  teletext_->setEnabled(controls.teletext);
  refusal_->clear();
  ShowLine();
}

std::string AddChipDialog::MakeLine(std::string& name, QString& why) const {
  name = nameEdit_->text().toStdString();
  const auto family = static_cast<FamilyMask>(family_->currentData().toUInt());
  const ChipMode mode = ModeOf(family);
  RecordSizes sizes;
  sizes.codeSize = codeSize_->currentData().toUInt();
  sizes.charSize = charSize_->currentData().toUInt();
  sizes.teletext = ControlsOf(mode).teletext && teletext_->isChecked();
  std::string line;
  switch (MakeUserRecordLine(name, family, facts_.signature, sizes, line)) {
    case NewRecordStatus::kMade:
      return line;
    case NewRecordStatus::kNoBase:
      why = QText<23537>();
      break;
    case NewRecordStatus::kWordsAlike:
      why = QText<23533>();
      break;
  }
  return {};
}

void AddChipDialog::ShowLine() {
  std::string name;
  QString why;
  lineEdit_->setText(ToQString(MakeLine(name, why)));
  lineEdit_->setCursorPosition(0);
}

void AddChipDialog::Add() {
  std::string name;
  QString why;
  const std::string line = MakeLine(name, why);
  if (facts_.tableInstead) {
    why = QText<23534>();
  } else if (facts_.table.empty()) {
    why = QText<23535>();
  } else if (why.isEmpty() && !IsRecordName(name)) {
    why = QText<23531>();
  } else if (why.isEmpty() && facts_.held != nullptr && HoldsChipName(*facts_.held, name)) {
    why = ToQString(FormatText<23532>(name));
  }
  if (why.isEmpty()) {
    FileError written = FileError::kOk;
    switch (AppendRecordLine(facts_.table, name, line, written)) {
      case AppendResult::kWritten:
        name_ = name;
        line_ = line;
        accept();
        return;
      case AppendResult::kNameTaken:
        why = ToQString(FormatText<23532>(name));
        break;
      case AppendResult::kNothing:
      case AppendResult::kFileError:
        why =
            ToQString(FormatText<23536>(facts_.table.string(), std::string(Text(FileErrorMessage(written)))));
        break;
    }
  }
  refusal_->setText(why);
  nameEdit_->setFocus();
}

bool ShowAddChipDialog(QWidget* owner, AddChipFacts facts, std::string& name, std::string& line) {
  AddChipDialog dialog(owner, std::move(facts));
  PlaceOverOwner(&dialog, owner);
  if (dialog.exec() != QDialog::Accepted) return false;
  name = dialog.AddedName();
  line = dialog.AddedLine();
  return true;
}

}  // namespace korvane::ui
