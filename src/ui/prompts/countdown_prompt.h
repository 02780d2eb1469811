#pragma once
// An OK box or a YES/NO question whose counting button runs down once a
// tick and, at zero, closes the prompt with the safe answer (OK or NO).

#include <QString>

#include "ui/prompts/prompt_dialog.h"

namespace korvane::ui {

struct CountdownSetup {
  const PromptTemplate* form;  // an OK box or a YES/NO form
  int pictureId;
  unsigned countFrom;  // seconds; the first tick already shows one less
};

class CountdownPrompt final : public PromptDialog {
  Q_OBJECT

 public:
  CountdownPrompt(const CountdownSetup& setup, const QString& text, QWidget* owner, const PromptWatch& watch);

  unsigned Count() const { return count_; }
  bool Question() const { return question_; }

 protected:
  bool CountDown() override;

 private:
  bool question_;
  unsigned count_;
  QPushButton* counting_;
};

}  // namespace korvane::ui
