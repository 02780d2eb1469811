#pragma once
// The choice of the BIN file that a Write saves the prepared image to when
// writing to the chip is disabled. No countdown: it waits for the operator,
// and closes with CANCEL on a stop or a newer prompt.

#include <filesystem>

#include "ui/prompts/prompt_dialog.h"

class QFileDialog;

#include "settings/settings.h"

namespace korvane::ui {

// The longest dump file name the program keeps: what the settings record
// keeps for the image file name.
inline constexpr qsizetype kMaxDumpFileName = static_cast<qsizetype>(kFileNameMaxUnits);

class DumpFilePrompt final : public PromptDialog {
  Q_OBJECT

 public:
  // dumpFileName is shown in the field and receives the field at every
  // button (a name too long to keep leaves it as it was).
  DumpFilePrompt(std::filesystem::path& dumpFileName, QWidget* owner, const PromptWatch& watch);

  // The browse dialog while it is open, or null.
  QFileDialog* BrowseDialog() const { return browse_; }

  // Esc and CANCEL: the field is taken, as by every button.
  void reject() override;

 protected:
  bool CountDown() override { return false; }
  void Withdraw() override;

 private:
  // False when the field holds a name too long to keep.
  bool TakeField();
  void Write();
  void Browse();

  std::filesystem::path& dumpFileName_;
  QFileDialog* browse_ = nullptr;  // set while Browse runs it
  bool withdrawn_ = false;
};

}  // namespace korvane::ui
