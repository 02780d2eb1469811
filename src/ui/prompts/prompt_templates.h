#pragma once
// The forms of the prompts, in dialog units as the templates give them. The
// picture's box only places it: the picture itself is always 96 x 96 pixels.

#include <span>
#include <string_view>

#include "core/text_table.h"
#include "ui/dialog_units.h"

namespace korvane::ui {

enum class PromptControlKind : unsigned char {
  kPicture,
  kEtchedLine,
  kText,
  kButton,
  kFileNameField,
};

struct PromptControl {
  PromptControlKind kind;
  int id;
  unsigned textId;  // the button's text; 0 for none
  std::string_view objectName;
  DialogRect rect;
};

struct PromptTemplate {
  int id;
  int width;
  int height;
  std::span<const PromptControl> controls;
};

// Control ids, shared by all templates.
inline constexpr int kOkButtonId = 1;
inline constexpr int kYesButtonId = 6;
inline constexpr int kNoButtonId = 7;
inline constexpr int kFileNameFieldId = 1301;
inline constexpr int kBrowseButtonId = 1302;
inline constexpr int kPictureId = 1401;
inline constexpr int kTextId = 1402;
inline constexpr int kStaticId = -1;
// The dump-file prompt's buttons carry the YES and NO ids.
inline constexpr int kWriteButtonId = kYesButtonId;
inline constexpr int kCancelButtonId = kNoButtonId;

inline constexpr int kPicturePixels = 96;

namespace prompt_forms {

using enum PromptControlKind;

inline constexpr PromptControl kNotice[] = {
    {kPicture, kPictureId, 0, "pictureLabel", {6, 2, 64, 64}},
    {kEtchedLine, kStaticId, 0, "etchedLine", {6, 65, 198, 1}},
    {kText, kTextId, 0, "textLabel", {76, 4, 128, 56}},
    {kButton, kOkButtonId, 10001, "okButton", {167, 69, 36, 16}},
};

inline constexpr PromptControl kQuestion[] = {
    {kPicture, kPictureId, 0, "pictureLabel", {6, 2, 64, 64}},
    {kEtchedLine, kStaticId, 0, "etchedLine", {6, 65, 198, 1}},
    {kText, kTextId, 0, "textLabel", {76, 4, 128, 56}},
    {kButton, kYesButtonId, 10003, "yesButton", {114, 69, 36, 16}},
    {kButton, kNoButtonId, 10004, "noButton", {167, 69, 36, 16}},
};

inline constexpr PromptControl kWideQuestion[] = {
    {kPicture, kPictureId, 0, "pictureLabel", {6, 5, 64, 64}},
    {kEtchedLine, kStaticId, 0, "etchedLine", {6, 75, 358, 1}},
    {kText, kTextId, 0, "textLabel", {76, 4, 288, 66}},
    {kButton, kYesButtonId, 10003, "yesButton", {275, 79, 36, 16}},
    {kButton, kNoButtonId, 10004, "noButton", {328, 79, 36, 16}},
};

inline constexpr PromptControl kDumpFile[] = {
    {kPicture, kPictureId, 0, "pictureLabel", {6, 2, 64, 64}},
    {kEtchedLine, kStaticId, 0, "etchedLine", {6, 65, 356, 1}},
    {kText, kTextId, 0, "textLabel", {76, 4, 284, 24}},
    {kFileNameField, kFileNameFieldId, 0, "fileNameEdit", {74, 31, 288, 14}},
    {kButton, kBrowseButtonId, 23101, "browseButton", {301, 48, 60, 14}},
    {kButton, kWriteButtonId, 10006, "writeButton", {201, 69, 64, 16}},
    {kButton, kCancelButtonId, 23100, "cancelButton", {298, 69, 64, 16}},
};

constexpr bool TextsExist(std::span<const PromptControl> controls) {
  for (const PromptControl& control : controls) {
    if (control.textId != 0 && !TextExists(control.textId)) return false;
  }
  return true;
}
static_assert(TextsExist(kNotice) && TextsExist(kQuestion) && TextsExist(kWideQuestion) &&
              TextsExist(kDumpFile));

}  // namespace prompt_forms

// The OK box of the chip warnings and the busy prompt.
inline constexpr PromptTemplate kNoticeTemplate{3000, 209, 88, prompt_forms::kNotice};
// The YES/NO questions.
inline constexpr PromptTemplate kQuestionTemplate{3001, 209, 88, prompt_forms::kQuestion};
// The size mismatch: room for up to four message lines.
inline constexpr PromptTemplate kWideQuestionTemplate{3002, 371, 99, prompt_forms::kWideQuestion};
// The choice of the BIN file a disabled write saves to.
inline constexpr PromptTemplate kDumpFileTemplate{10020, 368, 89, prompt_forms::kDumpFile};

}  // namespace korvane::ui
