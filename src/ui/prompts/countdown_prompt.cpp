/*
 * Runs the count on one button of an OK or YES/NO form, rewriting its label each tick until
 * CountDown reports zero and the base class closes the prompt.
 */
#include "ui/prompts/countdown_prompt.h"

#include <QPushButton>

#include "ui/qt_text.h"

namespace korvane::ui {

CountdownPrompt::CountdownPrompt(const CountdownSetup& setup, const QString& text, QWidget* owner,
                                 const PromptWatch& watch)
    : PromptDialog(*setup.form, owner, watch),
      question_(Button(kYesButtonId) != nullptr),
      count_(setup.countFrom),
      counting_(Button(question_ ? kNoButtonId : kOkButtonId)) {
  SetPicture(setup.pictureId);
  SetText(text);
  // The safe answer is the one Enter gives; YES takes a deliberate click.
  counting_->setDefault(true);
  counting_->setFocus();
  connect(counting_, &QPushButton::clicked, this, [this] { done(kSafeAnswer); });
  if (question_) connect(Button(kYesButtonId), &QPushButton::clicked, this, [this] { done(kYesAnswer); });
}

// From countFrom 3 the ticks leave 2, 1, then 0, and only the third returns true. The zero test
// keeps the unsigned count from wrapping.
bool CountdownPrompt::CountDown() {
  if (count_ != 0) {
    --count_;
    if (count_ == 0) {
      counting_->setText(question_ ? QText<10004>() : QText<10001>());
    } else {
      counting_->setText(ToQString(question_ ? FormatText<10005>(count_) : FormatText<10002>(count_)));
    }
  }
  return count_ == 0;
}

}  // namespace korvane::ui
