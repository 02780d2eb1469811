/*
 * Joins the main window to the command cycle, whose worker runs the commands. The window hands
 * clicks to OnCommand, which opens a dialog or posts a command; the cycle reports back through the
 * callbacks set on context_, and these write the history, the log and the Add chip item. Start
 * must succeed before commands can run, and Shutdown ends the worker before the programmer's lock
 * is given up.
 */
#include "ui/desktop_session.h"

#include <QCoreApplication>

#include "core/text_table.h"
#include "engine/unknown_chip.h"
#include "host/programmer_choice.h"
#include "link/link.h"
#include "settings/chip_presets.h"
#include "ui/dialogs/about_window.h"
#include "ui/dialogs/add_chip_dialog.h"
#include "ui/dialogs/presets_dialogs.h"
#include "ui/form_table.h"
#include "ui/gui_thread.h"
#include "ui/window_placement.h"

namespace korvane::ui {

namespace {

constexpr int kTickMs = 1000;

// Ids that are no chip or file command give kNone, which OnCommand drops.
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

// The cycle gets the noting wrappers around console and prompts, while the session's own messages
// go to console_ directly. Without a diagnostic log the wrappers write to noLog_, so they need no
// null check.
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
  // OpenLocked may end with no programmer open, so the link is asked before its details are noted.
  context_.openProgrammer = [this](ProgrammerLink& link) {
    OpenLocked(link);
    if (link.IsOpen()) NoteProgrammer(diagnostics_, link);
  };
  // The command is kept here because RecordCommand needs it at the end to choose the fields of the
  // history line.
  context_.commandStarting = [this](OperatorCommand command) {
    historyCommand_ = command;
    history_.Started();
  };
  // The history line is written before AfterCommand refreshes the history window, so the window
  // can show it. The outcome is captured by reference, so the call on the window thread must
  // finish before this callback returns.
  context_.commandEnded = [this](const CommandOutcome& outcome) {
    RecordCommand(outcome);
    if (const std::string notes = NoMatchLogText(outcome); !notes.empty()) console_.AppendLog(notes);
    OnGuiThread(&window_, [this, &outcome] { AfterCommand(outcome); });
  };
  // Keeps the last state of the command controls, since the Add chip item depends on it as well as
  // on unknownChip_.
  panel_.SetCommandControlsHook([this](bool enable) {
    controlsEnabled_ = enable;
    RefreshAddChip();
  });
  panel_.SetIndicatorRefresh([this] { console_.RefreshIndicators(); });
  timer_.setInterval(kTickMs);
  QObject::connect(&timer_, &QTimer::timeout, &window_, [this] { Tick(); });
  window_.SetController(this);
}

DesktopSession::~DesktopSession() {
  // Shutdown may have run already, from OnCloseRequest or RunDesktop, so it must bear being called
  // again.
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
  // The form is filled before the worker starts. The watchdog timer starts only once there is a
  // cycle to watch; on false the caller still calls Shutdown.
  if (!cycle_.Start()) return false;
  timer_.start();
  return true;
}

void DesktopSession::Shutdown() {
  // The order matters. The timer goes first, because Stop may process window events while it waits
  // and a tick could fall into it. The lock goes last, because the worker may use the programmer
  // until Stop returns.
  timer_.stop();
  cycle_.Stop();
  programmerLock_.Release();
}

void DesktopSession::Tick() { cycle_.WatchdogTick(); }

// The first programmer no other process drives: each is locked before it is
// opened, so a korvane-cli run on one is never disturbed.
void DesktopSession::OpenLocked(ProgrammerLink& link) {
  // The lock of an earlier opening is dropped first, so the session holds one programmer at most.
  programmerLock_.Release();
  for (const AttachedProgrammer& programmer : AttachedProgrammers(link.Port())) {
    ProgrammerChoice choice = LockAndOpen(link, programmer, lockFolder_);
    if (choice.status == ChoiceStatus::kBusy) {
      // Opening may be tried again and again; a single busy programmer is logged once, not at each
      // attempt.
      if (reportedBusy_ != programmer.serial) {
        reportedBusy_ = programmer.serial;
        console_.AppendLog(FormatText<23062>(programmer.serial, static_cast<int>(choice.lock.HolderPid())));
      }
      continue;
    }
    if (choice.status == ChoiceStatus::kOk) {
      // The lock moves into the session because choice ends with this pass of the loop. Clearing
      // reportedBusy_ lets a later conflict be told anew.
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
  // Other commands leave the file empty, even when the window names one.
  if (CommandHistory::TakesFile(historyCommand_)) facts.file = context_.panel.ReadFileName();
  if (const auto failure = history_.Record(outcome, std::move(facts))) {
    console_.AppendLog(FormatText<23301>(failure->file, failure->reason));
  }
}

// Window actions are handled in the switch and return; whatever is left is looked up as a command
// for the cycle.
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
    case control::kAddChip:
      AddChip();
      return;
    case control::kHistory:
      ShowHistory();
      return;
    default:
      break;
  }
  const OperatorCommand command = CommandOf(id);
  // A command while another runs is ignored.
  if (command != OperatorCommand::kNone) cycle_.PostCommand(command);
}

void DesktopSession::AfterCommand(const CommandOutcome& outcome) {
  // A scan's chip that answered but matched nothing, with words a record can
  // be made of; any other end of a command leaves nothing to add.
  const bool unknown = outcome.kind == OutcomeKind::kNoMatch && outcome.chipAnswered.value_or(false) &&
                       outcome.signatureRead && outcome.command != OperatorCommand::kFileInfo &&
                       RecordableFamilies(outcome.signature) != 0;
  // Set or cleared at the end of every command, so the item refers to the last one only: a scan
  // that finds its chip removes an unknown chip kept before.
  unknownChip_ = unknown ? std::optional<ChipSignature>(outcome.signature) : std::nullopt;
  RefreshAddChip();
  if (historyWindow_ != nullptr) historyWindow_->Refresh();
}

void DesktopSession::RefreshAddChip() {
  if (QAction* item = window_.Action(control::kAddChip)) item->setEnabled(controlsEnabled_ && unknownChip_);
}

void DesktopSession::AddChip() {
  // The same two conditions that enable the item; the signature is dereferenced below.
  if (!unknownChip_ || !controlsEnabled_) return;
  AddChipFacts facts;
  facts.signature = *unknownChip_;
  facts.held = &context_.database;
  facts.table = UserChipTablePath();
  facts.tableInstead = tableInstead_ || tables_ == nullptr;
  facts.settings = settings_;
  std::string name;
  std::string line;
  if (!ShowAddChipDialog(&window_, std::move(facts), name, line)) return;
  console_.AppendLog(FormatText<23538>(name, UserChipTablePath().string(), line));
  // The worker is idle (the item is enabled only then): the tables are
  // replaced before the next command reads them.
  ChipTables fresh;
  // Loading into a separate object leaves the current tables whole if it fails. On success they
  // are replaced in place, so references to the old object stay valid.
  if (LoadChipTables(DefaultChipTableFiles(), fresh) == ChipDbStatus::kOk) {
    for (const ChipTableNote& note : fresh.notes) {
      console_.AppendLog(FormatText<23300>(note.file.string(), ChipTableNoteText(note)));
    }
    *tables_ = std::move(fresh);
  }
  // The chip is forgotten even if the reload failed; the item stays disabled until another scan
  // meets an unknown chip.
  unknownChip_.reset();
  RefreshAddChip();
}

void DesktopSession::ShowHistory() {
  // An open history window is refreshed and brought to the front instead of a second one being
  // made.
  if (historyWindow_ == nullptr) {
    historyWindow_ = new HistoryWindow(&window_, HistoryFilePath());
    historyWindow_->setAttribute(Qt::WA_DeleteOnClose);
    PlaceOverOwner(historyWindow_, &window_);
  } else {
    historyWindow_->Refresh();
  }
  historyWindow_->show();
  historyWindow_->raise();
  historyWindow_->activateWindow();
}

void DesktopSession::OnStateIconClicked() { cycle_.Break(); }

bool DesktopSession::OnCloseRequest() {
  // With no command pending the prompt is skipped and the window closes at once. Otherwise a true
  // answer from PromptBusy keeps it open, and false goes on to Shutdown, which stops the worker
  // before the close is granted.
  if (shared_.pendingCommand.load(std::memory_order_acquire) != 0 &&
      prompts_.PromptBusy(shared_.stopRequest)) {
    return false;
  }
  Shutdown();
  return true;
}

}  // namespace korvane::ui
