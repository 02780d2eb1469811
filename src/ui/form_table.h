#pragma once
// The main window's form: every control at its place, in dialog units, with
// the text it shows (or, for controls without a text, the name a screen
// reader gives it). The window is built from this table alone.

#include <array>

#include "ui/dialog_units.h"

namespace korvane::ui {

// Each kind has its own case in BuildForm's switch, which has no default. A new kind needs a case
// there, or the widget pointer would still be null when the row's name is set on it.
enum class ControlKind {
  kButton,
  kCheckBox,
  kDropDown,
  kEtchedLine,
  kGroupBox,
  kLabel,
  kEdit,
  kRadio,
  kStateIcon,
  kProgress,
  kCentredText,
  kLog,
};

// Control ids of the form.
namespace control {
inline constexpr int kSign = 1101;
inline constexpr int kRead = 1102;
inline constexpr int kBlank = 1103;
inline constexpr int kErase = 1104;
inline constexpr int kWrite = 1105;
inline constexpr int kVerify = 1106;
inline constexpr int kChipType = 1201;
inline constexpr int kTeletext = 1202;
inline constexpr int kCodeSize = 1203;
inline constexpr int kCharSize = 1204;
inline constexpr int kAutopatch = 1205;
inline constexpr int kArea = 1206;
inline constexpr int kAutoset = 1207;
inline constexpr int kFileName = 1301;
inline constexpr int kBrowse = 1302;
inline constexpr int kFileInfo = 1303;
inline constexpr int kHexFormat = 1304;
inline constexpr int kBinFormat = 1305;
inline constexpr int kStateIcon = 1401;
inline constexpr int kStatusText = 1402;
inline constexpr int kProgress = 1403;
inline constexpr int kLog = 1501;
// Menu commands without a control of their own.
inline constexpr int kExit = 1701;
inline constexpr int kAbout = 1702;
inline constexpr int kSignScanPresets = 1710;
inline constexpr int kSpmPresets = 1711;
inline constexpr int kWriteDisabled = 1712;
inline constexpr int kAddChip = 1713;
inline constexpr int kHistory = 1714;
}  // namespace control

// The rows fill this aggregate by position, so a field moved or inserted here changes what every
// row means.
struct FormControl {
  int id;  // 0 for decorations
  ControlKind kind;
  // 0 stands for no text: BuildForm then skips the text table and uses an empty string.
  unsigned textId;  // what it shows, or its accessible name
  // BuildForm reads this for push buttons.
  int pictureId;    // 0 for none
  // For a drop-down the height covers the opened list. The chip type's {16, 60, 98, 64} would
  // reach down to 124 and cover the check box at 82 if it were used for the closed box.
  DialogRect rect;
  const char* objectName;
};

// In dialog units, like the rows. The full-width rows run from 8 to 408, which leaves a margin of
// 8 at the right as at the left: 8 + 400 + 8 = 416. The log, the lowest row, ends at 194 + 100 =
// 294.
inline constexpr int kFormWidth = 416;
inline constexpr int kFormHeight = 327;

// clang-format off
inline constexpr std::array kMainForm = {
  FormControl{control::kSign,       ControlKind::kButton,      23001, 5201, {8, 8, 60, 28},     "signButton"},
  FormControl{control::kRead,       ControlKind::kButton,      23002, 5202, {76, 8, 60, 28},    "readButton"},
  FormControl{control::kBlank,      ControlKind::kButton,      23003, 5203, {144, 8, 60, 28},   "blankButton"},
  FormControl{control::kErase,      ControlKind::kButton,      23004, 5204, {212, 8, 60, 28},   "eraseButton"},
  FormControl{control::kWrite,      ControlKind::kButton,      23005, 5205, {280, 8, 60, 18},   "writeButton"},
  FormControl{control::kAutopatch,  ControlKind::kCheckBox,    23007, 0,    {280, 27, 60, 10},  "autopatchBox"},
  FormControl{control::kVerify,     ControlKind::kButton,      23006, 5206, {348, 8, 60, 28},   "verifyButton"},
  FormControl{0,                    ControlKind::kEtchedLine,  0,     0,    {8, 43, 400, 1},    "line1"},
  FormControl{0,                    ControlKind::kGroupBox,    23008, 0,    {8, 48, 264, 53},   "chipPresetsGroup"},
  FormControl{control::kChipType,   ControlKind::kDropDown,    23040, 0,    {16, 60, 98, 64},   "chipTypeList"},
  FormControl{control::kTeletext,   ControlKind::kCheckBox,    23009, 0,    {16, 82, 98, 10},   "teletextBox"},
  FormControl{control::kCodeSize,   ControlKind::kDropDown,    23041, 0,    {144, 60, 60, 64},  "codeSizeList"},
  FormControl{control::kCharSize,   ControlKind::kDropDown,    23042, 0,    {144, 80, 60, 64},  "charSizeList"},
  FormControl{control::kAutoset,    ControlKind::kCheckBox,    23010, 0,    {213, 62, 48, 10},  "autosetBox"},
  FormControl{0,                    ControlKind::kGroupBox,    23011, 0,    {310, 48, 98, 53},  "areaGroup"},
  FormControl{control::kArea,       ControlKind::kDropDown,    23043, 0,    {318, 69, 82, 64},  "areaList"},
  FormControl{0,                    ControlKind::kEtchedLine,  0,     0,    {8, 107, 400, 1},   "line2"},
  FormControl{0,                    ControlKind::kLabel,       23012, 0,    {12, 116, 30, 10},  "fileNameLabel"},
  FormControl{control::kFileName,   ControlKind::kEdit,        23044, 0,    {52, 114, 288, 14}, "fileNameEdit"},
  FormControl{control::kBrowse,     ControlKind::kButton,      23013, 5207, {348, 113, 60, 14}, "browseButton"},
  FormControl{control::kFileInfo,   ControlKind::kButton,      23014, 5208, {348, 133, 60, 14}, "fileInfoButton"},
  FormControl{control::kHexFormat,  ControlKind::kRadio,       23015, 0,    {52, 135, 64, 12},  "hexFormatButton"},
  FormControl{control::kBinFormat,  ControlKind::kRadio,       23016, 0,    {119, 135, 64, 12}, "binFormatButton"},
  FormControl{0,                    ControlKind::kEtchedLine,  0,     0,    {8, 152, 400, 1},   "line3"},
  FormControl{control::kStateIcon,  ControlKind::kStateIcon,   23045, 5101, {20, 160, 22, 22},  "stateIcon"},
  FormControl{control::kProgress,   ControlKind::kProgress,    23046, 0,    {52, 161, 356, 8},  "progressBar"},
  FormControl{control::kStatusText, ControlKind::kCentredText, 23047, 0,    {52, 173, 356, 10}, "statusText"},
  FormControl{0,                    ControlKind::kEtchedLine,  0,     0,    {8, 188, 400, 1},   "line4"},
  FormControl{control::kLog,        ControlKind::kLog,         23048, 0,    {8, 194, 400, 100}, "log"},
};
// clang-format on

}  // namespace korvane::ui
