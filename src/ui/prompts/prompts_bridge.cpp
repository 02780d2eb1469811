#include "ui/prompts/prompts_bridge.h"

#include <QThread>
#include <algorithm>
#include <future>
#include <memory>

#include "engine/prompt_texts.h"
#include "ui/gui_thread.h"
#include "ui/prompts/countdown_prompt.h"
#include "ui/prompts/dump_file_prompt.h"
#include "ui/qt_text.h"

namespace korvane::ui {

namespace {

constexpr int kChipWarningPicture = 5221;
constexpr int kQuestionPicture = 5222;
constexpr int kBusyPicture = 5223;
constexpr CountdownSetup kBusySetup{&kNoticeTemplate, kBusyPicture, 15};

}  // namespace

CountdownSetup BusyPromptSetup() { return kBusySetup; }

CountdownSetup PromptSetup(PromptKind kind) {
  const unsigned countFrom = ShapeOf(kind).countdown;
  switch (kind) {
    case PromptKind::kManyChips:
    case PromptKind::kNoChip:
      return {&kNoticeTemplate, kChipWarningPicture, countFrom};
    case PromptKind::kSizeMismatch:
      return {&kWideQuestionTemplate, kQuestionPicture, countFrom};
    case PromptKind::kOverwrite:
    case PromptKind::kUnpatchable:
    case PromptKind::kBadSignature:
    case PromptKind::kDumpFile:
      break;
  }
  return {&kQuestionTemplate, kQuestionPicture, countFrom};
}

namespace {

// A countdown prompt of this kind with its text.
auto Countdown(const CountdownSetup& setup, std::string text) {
  return [setup, text = std::move(text)](QWidget* owner, const PromptWatch& watch) -> PromptDialog* {
    return new CountdownPrompt(setup, ToQString(text), owner, watch);
  };
}

// The answer of a prompt the worker waits for; settled once, on the window
// thread, when the prompt closes or is destroyed unanswered.
struct PendingAnswer {
  std::promise<int> answer;
  bool settled = false;

  void Settle(int value) {
    // finished and destroyed both end here for an answered prompt, and a second set_value on a
    // promise would throw.
    if (settled) return;
    settled = true;
    answer.set_value(value);
  }
};

}  // namespace

PromptsBridge::PromptsBridge(QWidget* owner, const std::atomic<std::uint32_t>& pendingCommand)
    : owner_(owner), pendingCommand_(pendingCommand) {}

PromptsBridge::~PromptsBridge() {
  // A prompt left open answers its waiting worker when it goes.
  for (const QPointer<PromptDialog>& dialog : open_) delete dialog.data();
}

PromptDialog* PromptsBridge::Open(const MakePrompt& make, const StopFlag& stop) {
  const std::uint64_t serial = ++nextPrompt_;
  PromptDialog* dialog = make(owner_, PromptWatch{&stop, &activePrompt_, serial});
  // Stored before the caller runs Start, whose first tick compares the two numbers; otherwise the
  // new prompt would find itself superseded and withdraw at once.
  activePrompt_.store(serial, std::memory_order_release);
  std::erase_if(open_, [](const QPointer<PromptDialog>& open) { return open.isNull(); });
  open_.emplace_back(dialog);
  return dialog;
}

int PromptsBridge::Ask(const MakePrompt& make, const StopFlag& stop) {
  if (QThread::currentThread() == owner_->thread()) {
    // The dialog can be destroyed with its owner while exec runs its event loop; the QPointer is
    // then null and the delete below does nothing.
    const QPointer<PromptDialog> dialog = Open(make, stop);
    // When Start returns false the answer is already in result(). Running exec then would hang,
    // because done ignores every later answer once the prompt is closed.
    const int answer = dialog->Start(tickMs_) ? dialog->exec() : dialog->result();
    delete dialog.data();
    return answer;
  }
  // The worker waits here, not in a nested event loop of the window thread:
  // the window thread stays free to stop the worker, and a busy prompt
  // opened meanwhile does not hold this answer back.
  auto pending = std::make_shared<PendingAnswer>();
  std::future<int> answer = pending->answer.get_future();
  // Capturing make and stop by reference holds because this frame waits below for an answer that
  // cannot be settled before Open has used them.
  OnGuiThread(owner_, [&] {
    PromptDialog* dialog = Open(make, stop);
    // Connected before Start, because the first tick may close the prompt; a finished signal
    // missed there would leave the worker waiting. The deletion is deferred as the signal comes
    // from inside the dialog's own done.
    QObject::connect(dialog, &QDialog::finished, dialog, [pending, dialog](int value) {
      pending->Settle(value);
      dialog->deleteLater();
    });
    QObject::connect(dialog, &QObject::destroyed, [pending] { pending->Settle(kSafeAnswer); });
    if (dialog->Start(tickMs_)) dialog->open();
  });
  return answer.get();
}

void PromptsBridge::PromptManyChips(const StopFlag& stop) {
  Ask(Countdown(PromptSetup(PromptKind::kManyChips), PromptText(PromptKind::kManyChips)), stop);
}

void PromptsBridge::PromptNoChip(const StopFlag& stop) {
  Ask(Countdown(PromptSetup(PromptKind::kNoChip), PromptText(PromptKind::kNoChip)), stop);
}

bool PromptsBridge::PromptOverwrite(const StopFlag& stop) {
  return Ask(Countdown(PromptSetup(PromptKind::kOverwrite), PromptText(PromptKind::kOverwrite)), stop) ==
         kYesAnswer;
}

bool PromptsBridge::PromptUnpatchable(const StopFlag& stop) {
  return Ask(Countdown(PromptSetup(PromptKind::kUnpatchable), PromptText(PromptKind::kUnpatchable)), stop) ==
         kYesAnswer;
}

bool PromptsBridge::PromptBadSignature(const StopFlag& stop) {
  return Ask(Countdown(PromptSetup(PromptKind::kBadSignature), PromptText(PromptKind::kBadSignature)),
             stop) == kYesAnswer;
}

bool PromptsBridge::PromptSizeMismatch(std::uint32_t mask, const StopFlag& stop) {
  return Ask(Countdown(PromptSetup(PromptKind::kSizeMismatch), PromptText(PromptKind::kSizeMismatch, mask)),
             stop) == kYesAnswer;
}

bool PromptsBridge::PromptDumpFile(std::filesystem::path& dumpFileName, const StopFlag& stop) {
  // The prompt writes straight into the caller's path, which stays valid while the prompt is open
  // because Ask returns only once it has been answered or destroyed.
  const auto make = [&dumpFileName](QWidget* owner, const PromptWatch& watch) -> PromptDialog* {
    return new DumpFilePrompt(dumpFileName, owner, watch);
  };
  return Ask(make, stop) == kYesAnswer;
}

bool PromptsBridge::PromptBusy(const StopFlag& stop) {
  if (pendingCommand_.load(std::memory_order_acquire) == 0) return false;
  Ask(Countdown(BusyPromptSetup(), std::string(Text<10013>())), stop);
  return pendingCommand_.load(std::memory_order_acquire) != 0;
}

QWidget* PromptsBridge::OpenPrompt() const {
  for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
    // A closed prompt can stay in open_ until its deferred deletion, so Closed is tested as well
    // as null; the search runs from the newest back.
    if (!it->isNull() && !(*it)->Closed()) return it->data();
  }
  return nullptr;
}

}  // namespace korvane::ui
