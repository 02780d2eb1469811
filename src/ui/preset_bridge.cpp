#include "ui/preset_bridge.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "image/image.h"
#include "settings/chip_presets.h"
#include "ui/form_table.h"
#include "ui/gui_thread.h"
#include "ui/image_file_dialog.h"
#include "ui/qt_text.h"

namespace korvane::ui {

namespace {

QString Label(std::string_view label) { return ToQString(label); }
QString Label(TextId label) { return ToQString(Text(label)); }

template <typename Entry, typename Value>
void Fill(QComboBox* list, std::span<const Entry> entries, Value remembered, Value Entry::*value) {
  list->clear();
  int selected = -1;
  for (const Entry& entry : entries) {
    list->addItem(Label(entry.label), QVariant::fromValue(static_cast<qulonglong>(entry.*value)));
    if (entry.*value == remembered && selected < 0) selected = list->count() - 1;
  }
  list->setCurrentIndex(selected >= 0 ? selected : 0);
}

// A list without a selection has its first entry selected first.
qulonglong Selected(QComboBox* list) {
  // An empty list has no entry to select and reads as 0.
  if (list->currentIndex() < 0 && list->count() > 0) list->setCurrentIndex(0);
  return list->currentData().toULongLong();
}

}  // namespace

// The text up to and including the dot is kept and the extension put after it: with bin set,
// "rom.hex" has its dot at 3, keeps "rom." and becomes "rom.bin". A name without an extension dot,
// "rom", gets one and becomes "rom.bin" too. An empty name stays empty instead of turning into a
// bare extension.
QString WithFormatExtension(const QString& fileName, bool bin) {
  if (fileName.isEmpty()) return fileName;
  const std::string utf8 = ToUtf8(fileName);
  const std::size_t dot = FindExtensionDot(utf8);
  std::string changed = dot == std::string::npos ? utf8 + "." : utf8.substr(0, dot + 1);
  changed += bin ? "bin" : "hex";
  return ToQString(changed);
}

PresetBridge::PresetBridge(MainWindow& window, Settings& settings, const ProgrammerLink& link,
                           const std::atomic<std::uint32_t>& pendingCommand)
    : window_(window), settings_(settings), link_(link), pendingCommand_(pendingCommand) {
  // Set before any text is put into the field, as FileNameNow relies on this limit.
  window_.ControlAs<QLineEdit>(control::kFileName)->setMaxLength(static_cast<int>(kFileNameMaxUnits));
  Connect();
}

// Lists report currentIndexChanged for changes made by code as well, so their handlers test
// filling_. Check boxes and radio buttons use clicked, which setChecked does not emit, and need no
// such test. The window is the context object of the connections, so they end with it and not with
// the bridge; the bridge must exist for as long as the window can emit.
void PresetBridge::Connect() {
  auto* chipType = window_.ControlAs<QComboBox>(control::kChipType);
  QObject::connect(chipType, &QComboBox::currentIndexChanged, &window_, [this] {
    if (filling_) return;
    // The choice goes into the record first, because Rebuild fills everything from there.
    PickChipType(settings_, ChipModeNow());
    Rebuild();
  });
  QObject::connect(window_.ControlAs<QCheckBox>(control::kTeletext), &QCheckBox::clicked, &window_, [this] {
    // Stored before the areas are rebuilt, as the areas offered depend on the stored flag.
    TeletextNow();
    RebuildAreas();
  });
  QObject::connect(window_.ControlAs<QComboBox>(control::kCodeSize), &QComboBox::currentIndexChanged,
                   &window_, [this] {
                     if (!filling_) CodeSizeNow();
                   });
  QObject::connect(window_.ControlAs<QComboBox>(control::kCharSize), &QComboBox::currentIndexChanged,
                   &window_, [this] {
                     if (!filling_) CharSizeNow();
                   });
  QObject::connect(window_.ControlAs<QCheckBox>(control::kAutopatch), &QCheckBox::clicked, &window_,
                   [this] { AutopatchNow(); });
  QObject::connect(window_.ControlAs<QCheckBox>(control::kAutoset), &QCheckBox::clicked, &window_,
                   [this] { AutosetNow(); });
  // textChanged also follows setText, so a name set by Browse, ChangeExtension or FillFromSettings
  // is stored by this handler without a further call.
  QObject::connect(window_.ControlAs<QLineEdit>(control::kFileName), &QLineEdit::textChanged, &window_,
                   [this] { FileNameNow(); });
  for (const int id : {control::kHexFormat, control::kBinFormat}) {
    QObject::connect(window_.ControlAs<QRadioButton>(id), &QRadioButton::clicked, &window_,
                     [this] { ChangeExtension(); });
  }
  QObject::connect(window_.ControlAs<QPushButton>(control::kBrowse), &QPushButton::clicked, &window_,
                   [this] { Browse(); });
  QObject::connect(window_.Action(control::kWriteDisabled), &QAction::triggered, &window_,
                   [this] { ToggleWriteDisabled(); });
}

// The state in which the chip-dependent controls may be used: the programmer is connected and no
// command is waiting or running under a non-zero id.
bool PresetBridge::IdleOnline() const {
  return link_.IsOpen() && pendingCommand_.load(std::memory_order_acquire) == 0;
}

// The readings of the controls, on the window thread; each stores its value.

ChipMode PresetBridge::ChipModeNow() {
  const auto mode = static_cast<ChipMode>(Selected(window_.ControlAs<QComboBox>(control::kChipType)));
  settings_.chipMode = static_cast<std::uint8_t>(mode);
  return mode;
}

bool PresetBridge::TeletextNow() {
  const bool on = window_.ControlAs<QCheckBox>(control::kTeletext)->isChecked();
  settings_.teletext = on ? 1 : 0;
  return on;
}

std::uint32_t PresetBridge::CodeSizeNow() {
  // Fill widened the value to 64 bits; this takes it back to the record's width.
  const auto bytes = static_cast<std::uint32_t>(Selected(window_.ControlAs<QComboBox>(control::kCodeSize)));
  settings_.codeSize = bytes;
  return bytes;
}

std::uint32_t PresetBridge::CharSizeNow() {
  const auto words = static_cast<std::uint32_t>(Selected(window_.ControlAs<QComboBox>(control::kCharSize)));
  settings_.charSize = words;
  return words;
}

bool PresetBridge::AutopatchNow() {
  const bool on = window_.ControlAs<QCheckBox>(control::kAutopatch)->isChecked();
  settings_.autopatch = on ? 1 : 0;
  return on;
}

bool PresetBridge::AutosetNow() {
  const bool on = window_.ControlAs<QCheckBox>(control::kAutoset)->isChecked();
  settings_.autoset = on ? 1 : 0;
  return on;
}

bool PresetBridge::BinFormatNow() {
  const bool bin = window_.ControlAs<QRadioButton>(control::kBinFormat)->isChecked();
  settings_.binFormat = bin ? 1 : 0;
  return bin;
}

bool PresetBridge::WriteDisabledNow() {
  const bool on = window_.Action(control::kWriteDisabled)->isChecked();
  settings_.writeDisabled = on ? 1 : 0;
  return on;
}

MemoryArea PresetBridge::AreaNow() {
  // Unlike its neighbours this reading stores nothing, since the list itself remembers the area.
  return static_cast<MemoryArea>(Selected(window_.ControlAs<QComboBox>(control::kArea)));
}

std::filesystem::path PresetBridge::FileNameNow() {
  std::filesystem::path path = QStringToPath(window_.ControlAs<QLineEdit>(control::kFileName)->text());
  // The field holds at most 259 units, so the record always takes it.
  settings_.fileName.clear();
  // The earlier name has been cleared by now, so it cannot linger in the record whatever becomes
  // of the new one.
  SetSettingsFileName(settings_, path);
  return path;
}

// The engine's accessors.

ChipMode PresetBridge::ReadChipMode() {
  return OnGuiThread(&window_, [this] { return ChipModeNow(); });
}
bool PresetBridge::ReadTeletext() {
  return OnGuiThread(&window_, [this] { return TeletextNow(); });
}
std::uint32_t PresetBridge::ReadCodeSize() {
  return OnGuiThread(&window_, [this] { return CodeSizeNow(); });
}
std::uint32_t PresetBridge::ReadCharSize() {
  return OnGuiThread(&window_, [this] { return CharSizeNow(); });
}
bool PresetBridge::ReadAutopatch() {
  return OnGuiThread(&window_, [this] { return AutopatchNow(); });
}
bool PresetBridge::ReadAutoset() {
  return OnGuiThread(&window_, [this] { return AutosetNow(); });
}
bool PresetBridge::ReadBinFormat() {
  return OnGuiThread(&window_, [this] { return BinFormatNow(); });
}
bool PresetBridge::ReadWriteDisabled() {
  return OnGuiThread(&window_, [this] { return WriteDisabledNow(); });
}
MemoryArea PresetBridge::ReadArea() {
  return OnGuiThread(&window_, [this] { return AreaNow(); });
}
std::filesystem::path PresetBridge::ReadFileName() {
  return OnGuiThread(&window_, [this] { return FileNameNow(); });
}
SignScanPresets PresetBridge::ReadSignScan() {
  // These presets have no control on the form. They are copied on the window thread so that the
  // worker does not read them while a handler there changes the record.
  return OnGuiThread(&window_, [this] { return settings_.signScan; });
}
SpmPresets PresetBridge::ReadSpmPresets() {
  return OnGuiThread(&window_, [this] {
    return SpmPresets{settings_.loginRepeats, settings_.loginDelay, settings_.masterRate};
  });
}

void PresetBridge::EnableCommandControls(bool enable) {
  OnGuiThread(&window_, [this, enable] {
    const ChipControls allowed = ControlsOf(SettleChipMode(settings_.chipMode));
    window_.Control(control::kTeletext)->setEnabled(enable && allowed.teletext);
    window_.Control(control::kCodeSize)->setEnabled(enable && allowed.teletext);
    window_.Control(control::kArea)->setEnabled(enable && allowed.teletext);
    window_.Control(control::kCharSize)->setEnabled(enable && allowed.charSize);
    window_.Control(control::kAutopatch)->setEnabled(enable && allowed.autopatch);
    window_.Control(control::kErase)->setEnabled(enable && allowed.erase);
    window_.Action(control::kErase)->setEnabled(enable && allowed.erase);
    window_.Control(control::kChipType)->setEnabled(enable);
    window_.Control(control::kAutoset)->setEnabled(AutosetAllowed(enable, settings_.signScan));
    for (const int id : {control::kSign, control::kRead, control::kBlank, control::kWrite, control::kVerify,
                         control::kFileInfo}) {
      window_.Control(id)->setEnabled(enable);
      window_.Action(id)->setEnabled(enable);
    }
    for (const int id : {control::kFileName, control::kBrowse, control::kHexFormat, control::kBinFormat}) {
      window_.Control(id)->setEnabled(enable);
    }
    for (const int id : {control::kSignScanPresets, control::kSpmPresets, control::kWriteDisabled}) {
      window_.Action(id)->setEnabled(enable);
    }
    if (controlsHook_) controlsHook_(enable);
  });
}

// Must be called on the window thread, as it touches the control directly. The value comes as a
// parameter, so the rule can be applied to one that the record does not hold. The link and pending
// command are not consulted.
void PresetBridge::ApplyAutosetRule(std::uint8_t signScan) {
  window_.Control(control::kAutoset)->setEnabled(AutosetAllowed(true, signScan));
}

void PresetBridge::FillChipTypes() {
  Fill<ChipTypeEntry>(window_.ControlAs<QComboBox>(control::kChipType), ChipTypes(),
                      static_cast<ChipMode>(settings_.chipMode), &ChipTypeEntry::mode);
}

// A remembered size that the chip type does not offer falls back to the first entry. Rebuild then
// stores that entry's value through CodeSizeNow.
void PresetBridge::FillCodeSizes() {
  Fill<CodeSizeEntry>(window_.ControlAs<QComboBox>(control::kCodeSize),
                      OfferedCodeSizes(SettleChipMode(settings_.chipMode)), settings_.codeSize,
                      &CodeSizeEntry::bytes);
}

void PresetBridge::FillCharSizes() {
  Fill<CharSizeEntry>(window_.ControlAs<QComboBox>(control::kCharSize),
                      OfferedCharSizes(SettleChipMode(settings_.chipMode)), settings_.charSize,
                      &CharSizeEntry::words);
}

void PresetBridge::FillAreas() {
  auto* list = window_.ControlAs<QComboBox>(control::kArea);
  // The area is remembered by the list, not the settings: it survives a
  // rebuild that still offers it.
  const auto remembered =
      list->count() > 0 ? static_cast<MemoryArea>(list->currentData().toULongLong()) : MemoryArea::kAll;
  // The remembered area had to be read before this call, which clears the list. On the very first
  // fill there is no entry to read, so kAll is looked for.
  Fill<AreaEntry>(list, OfferedAreas(SettleChipMode(settings_.chipMode), settings_.teletext != 0), remembered,
                  &AreaEntry::area);
}

// Clears filling_ at its end, so Rebuild calls it only after its own filling is over.
void PresetBridge::RebuildAreas() {
  filling_ = true;
  FillAreas();
  filling_ = false;
  window_.Control(control::kArea)
      ->setEnabled(IdleOnline() && ControlsOf(SettleChipMode(settings_.chipMode)).teletext);
  AreaNow();
}

// The order matters. The chip type is filled and read back first, because the other lists are
// chosen by the stored type. Each size list is then read back right after its fill, so the record
// holds what the list shows: a stored size missing from the new list is replaced by that of the
// first entry. The teletext flag is settled before the areas, which depend on it.
void PresetBridge::Rebuild() {
  // Without this the chip type handler would call Rebuild again from inside Rebuild.
  filling_ = true;
  FillChipTypes();
  const ChipMode mode = ChipModeNow();
  const ChipControls allowed = ControlsOf(mode);
  const bool idle = IdleOnline();
  window_.ControlAs<QCheckBox>(control::kTeletext)->setChecked(settings_.teletext != 0);
  window_.Control(control::kTeletext)->setEnabled(idle && allowed.teletext);
  FillCodeSizes();
  window_.Control(control::kCodeSize)->setEnabled(idle && allowed.teletext);
  CodeSizeNow();
  FillCharSizes();
  window_.Control(control::kCharSize)->setEnabled(idle && allowed.charSize);
  CharSizeNow();
  window_.ControlAs<QCheckBox>(control::kAutopatch)->setChecked(settings_.autopatch != 0);
  window_.Control(control::kAutopatch)->setEnabled(idle && allowed.autopatch);
  window_.Control(control::kErase)->setEnabled(idle && allowed.erase);
  window_.Action(control::kErase)->setEnabled(idle && allowed.erase);
  filling_ = false;
  TeletextNow();
  RebuildAreas();
}

void PresetBridge::RebuildPresets() {
  OnGuiThread(&window_, [this] { Rebuild(); });
}

void PresetBridge::ApplyAutoset(const ScanResult& result) {
  // Capturing the result by reference is sound because the call returns only after the work has
  // run.
  OnGuiThread(&window_, [this, &result] {
    // The box is read afresh, and when it is off the scan changes no preset. When it is on, the
    // form is rebuilt only if ApplyScanResult reports true.
    if (!AutosetNow()) return;
    if (ApplyScanResult(settings_, result)) Rebuild();
  });
}

// Must run on the window thread. The check marks set here emit neither clicked nor triggered, so
// they are not stored back; the file name is, through textChanged, after its text has already been
// copied out of the record.
void PresetBridge::FillFromSettings() {
  Rebuild();
  window_.ControlAs<QCheckBox>(control::kAutoset)->setChecked(settings_.autoset != 0);
  window_.ControlAs<QLineEdit>(control::kFileName)->setText(PathToQString(SettingsFileName(settings_)));
  // Exactly one of these two calls passes true. Qt refuses to uncheck the checked button of an
  // exclusive pair, but checking the other one unchecks it.
  window_.ControlAs<QRadioButton>(control::kHexFormat)->setChecked(settings_.binFormat == 0);
  window_.ControlAs<QRadioButton>(control::kBinFormat)->setChecked(settings_.binFormat != 0);
  window_.Action(control::kWriteDisabled)->setChecked(settings_.writeDisabled != 0);
}

// The format is stored even when the name stays as it is. A name of 257 units without an extension
// would grow to 261, over the limit of 259, and is therefore left alone.
void PresetBridge::ChangeExtension() {
  FileNameNow();
  const bool bin = BinFormatNow();
  auto* field = window_.ControlAs<QLineEdit>(control::kFileName);
  const QString changed = WithFormatExtension(field->text(), bin);
  // A name that would outgrow the field keeps its old extension rather than
  // being cut somewhere in the middle.
  if (changed.size() <= static_cast<qsizetype>(kFileNameMaxUnits) && changed != field->text()) {
    field->setText(changed);
  }
}

void PresetBridge::Browse() {
  const bool bin = BinFormatNow();
  FileNameNow();
  auto* field = window_.ControlAs<QLineEdit>(control::kFileName);
  QFileDialog dialog(&window_);
  dialog.setObjectName(QStringLiteral("browseDialog"));
  SetUpImageFileDialog(dialog, bin, field->text());
  // Cancelling leaves the field and the stored name unchanged. While the dialog is open its own
  // event loop runs, so calls from the worker are still served.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString chosen = dialog.selectedFiles().constFirst();
  // A path that is too long is refused and the field keeps its name.
  if (TakeChosenPath(chosen)) field->setText(chosen);
}

void PresetBridge::ToggleWriteDisabled() {
  // The menu has flipped the check mark already; the option follows it.
  WriteDisabledNow();
  // The callback is optional, and it runs after the new state is in the record.
  if (refreshIndicators_) refreshIndicators_();
}

}  // namespace korvane::ui
