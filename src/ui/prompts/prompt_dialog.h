#pragma once
// What every prompt shares: the form built from its template, the bold text,
// the picture, the place over the main window, and the tick that closes it
// when the program is stopping or a newer prompt has opened.

#include <QDialog>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <map>

#include "core/clock.h"
#include "ui/prompts/prompt_templates.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace korvane::ui {

// Answers: 0 is OK, NO or CANCEL (also time-out and forced close), 1 YES or
// WRITE.
inline constexpr int kSafeAnswer = 0;
inline constexpr int kYesAnswer = 1;

// What a prompt watches at each tick.
struct PromptWatch {
  const StopFlag* stop;
  // The serial number of the most recently opened prompt.
  const std::atomic<std::uint64_t>* activePrompt;
  // This prompt's serial number.
  std::uint64_t serial;
};

class PromptDialog : public QDialog {
  Q_OBJECT

 public:
  PromptDialog(const PromptTemplate& form, QWidget* owner, const PromptWatch& watch);

  // The opening: centred over the owner, one tick at once, then one every
  // tickMs (none when 0: the ticks are the caller's). False when that first
  // tick has closed the prompt already; then it must not be shown.
  bool Start(int tickMs);

  // One second of the prompt's life. Does nothing once closed.
  void Tick();

  bool Closed() const { return closed_; }
  int TemplateId() const { return templateId_; }
  QPushButton* Button(int id) const;

  void done(int answer) override;

 protected:
  // Counts down; true when the count has reached zero and the prompt closes
  // with its safe answer.
  virtual bool CountDown() = 0;
  // Closes on a stop or a newer prompt, with the safe answer.
  virtual void Withdraw() { done(kSafeAnswer); }

  void SetText(const QString& text);
  void SetPicture(int pictureId);
  QLineEdit* FileNameField() const { return fileNameField_; }

 private:
  void Build(const PromptTemplate& form);

  PromptWatch watch_;
  int templateId_;
  QTimer timer_;
  bool closed_ = false;
  QLabel* picture_ = nullptr;
  QLabel* text_ = nullptr;
  QLineEdit* fileNameField_ = nullptr;
  std::map<int, QPushButton*> buttons_;
};

// The prompts' text font: large and bold, as the prompts have always shown.
QFont PromptTextFont();

}  // namespace korvane::ui
