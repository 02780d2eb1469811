#include "ui/desktop_session.h"

#include <QCoreApplication>

#include "core/text_table.h"
#include "engine/unknown_chip.h"
#include "host/programmer_choice.h"
#include "link/link.h"
#include "settings/chip_presets.h"
#include "ui/dialogs/about_window.h"
#include "ui/dialogs/presets_dialogs.h"
#include "ui/form_table.h"

namespace korvane::ui {

namespace {

constexpr int kTickMs = 1000;

OperatorCommand CommandOf(int id) {
  switch (id) {
    case control::kSign:
      return OperatorCommand::kSign;
    case control::kRead:
      return OperatorCommand::kRead;
    case control::kBlank:
      return OperatorCommand::kBlank;
    case control::kErase:
      return OperatorCommand::kErase;
    case control::kWrite:
      return OperatorCommand::kWrite;
    case control::kVerify:
      return OperatorCommand::kVerify;
    case control::kFileInfo:
      return OperatorCommand::kFileInfo;
    default:
      return OperatorCommand::kNone;
  }
}

}  // namespace

DesktopSession::DesktopSession(MainWindow& window, Settings& settings, const ChipDatabase& database,
                               UsbPort& port, Clock& clock, std::filesystem::path lockFolder,
                               DiagnosticLog* diagnostics)
    : window_(window),
      settings_(settings),
      lockFolder_(std::move(lockFolder)),
      link_(port, clock),
      console_(window, link_, shared_.pendingCommand, settings),
      panel_(window, settings, link_, shared_.pendingCommand),
      prompts_(&window, shared_.pendingCommand),
      diagnostics_(diagnostics != nullptr ? *diagnostics : noLog_),
      notingConsole_(console_, diagnostics_, clock),
      notingPrompts_(prompts_, diagnostics_),
      exchanges_(diagnostics_),
      context_(link_, notingConsole_, panel_, notingPrompts_, database, clock, shared_),
      // While the window waits for a stopping worker it keeps serving the
      // worker's calls, which are carried out on the window thread.
      cycle_(context_, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }) {
  TraceInto(link_, exchanges_, diagnostics_);
  context_.openProgrammer = [this](ProgrammerLink& link) {
    OpenLocked(link);
    if (link.IsOpen()) NoteProgrammer(diagnostics_, link);
  };
  context_.commandStarting = [this](OperatorCommand command) {
    historyCommand_ = command;
    history_.Started();
  };
  context_.commandEnded = [this](const CommandOutcome& outcome) {
    RecordCommand(outcome);
    if (const std::string notes = NoMatchLogText(outcome); !notes.empty()) console_.AppendLog(notes);
  };
  panel_.SetIndicatorRefresh([this] { console_.RefreshIndicators(); });
  timer_.setInterval(kTickMs);
  QObject::connect(&timer_, &QTimer::timeout, &window_, [this] { Tick(); });
  window_.SetController(this);
}

DesktopSession::~DesktopSession() {
  Shutdown();
  window_.SetController(nullptr);
}

bool DesktopSession::Start() {
  console_.ResetProgress();
  console_.UpdateClock();
  console_.SetStatusBarText(Text<10025>());
  console_.RefreshIndicators();
  console_.AppendLog(Text<10034>());
  panel_.FillFromSettings();
  if (!cycle_.Start()) return false;
  timer_.start();
  return true;
}

void DesktopSession::Shutdown() {
  timer_.stop();
  cycle_.Stop();
  programmerLock_.Release();
}

void DesktopSession::Tick() { cycle_.WatchdogTick(); }

// The first programmer no other process drives: each is locked before it is
// opened, so a korvane-cli run on one is never disturbed.
void DesktopSession::OpenLocked(ProgrammerLink& link) {
  programmerLock_.Release();
  for (const AttachedProgrammer& programmer : AttachedProgrammers(link.Port())) {
    ProgrammerChoice choice = LockAndOpen(link, programmer, lockFolder_);
    if (choice.status == ChoiceStatus::kBusy) {
      if (reportedBusy_ != programmer.serial) {
        reportedBusy_ = programmer.serial;
        console_.AppendLog(FormatText<23062>(programmer.serial, static_cast<int>(choice.lock.HolderPid())));
      }
      continue;
    }
    if (choice.status == ChoiceStatus::kOk) {
      programmerLock_ = std::move(choice.lock);
      reportedBusy_.clear();
      return;
    }
  }
}

// Runs on the worker, at the end of each command the cycle ran.
void DesktopSession::RecordCommand(const CommandOutcome& outcome) {
  if (!CommandHistory::Records(historyCommand_)) return;
  RunFacts facts;
  facts.program = "korvane";
  facts.programmer = link_.serial;
  facts.command = HistoryCommandName(historyCommand_);
  // The presets are read through the panel, as the worker reads them for a command.
  facts.chip = ChipTypeOf(context_.panel.ReadChipMode()).cliName;
  if (CommandHistory::TakesFile(historyCommand_)) facts.file = context_.panel.ReadFileName();
  if (const auto failure = history_.Record(outcome, std::move(facts))) {
    console_.AppendLog(FormatText<23301>(failure->file, failure->reason));
  }
}

void DesktopSession::OnCommand(int id) {
  switch (id) {
    case control::kExit:
      window_.close();
      return;
    case control::kAbout:
      ShowAbout(&window_);
      return;
    case control::kSignScanPresets:
      ShowSignScanDialog(&window_, settings_, [this](std::uint8_t mask) { panel_.ApplyAutosetRule(mask); });
      return;
    case control::kSpmPresets:
      ShowSpmDialog(&window_, settings_);
      return;
    default:
      break;
  }
  const OperatorCommand command = CommandOf(id);
  // A command while another runs is ignored.
  if (command != OperatorCommand::kNone) cycle_.PostCommand(command);
}

void DesktopSession::OnStateIconClicked() { cycle_.Break(); }

bool DesktopSession::OnCloseRequest() {
  if (shared_.pendingCommand.load(std::memory_order_acquire) != 0 &&
      prompts_.PromptBusy(shared_.stopRequest)) {
    return false;
  }
  Shutdown();
  return true;
}

}  // namespace korvane::ui
