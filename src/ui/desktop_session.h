#pragma once
// Everything one run of the desktop program drives: the link over the chosen
// port, the three operator bridges, the engine context and the command cycle
// with its 1-second timer. It answers what the operator does in the window.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "chipdb/chipdb.h"
#include "core/diagnostic_log.h"
#include "engine/command_cycle.h"
#include "engine/engine_context.h"
#include "host/command_history.h"
#include "host/programmer_lock.h"
#include "host/run_diagnostics.h"
#include "link/exchange_trace.h"
#include "settings/settings.h"
#include "ui/console_bridge.h"
#include "ui/history_window.h"
#include "ui/main_window.h"
#include "ui/preset_bridge.h"
#include "ui/prompts/prompts_bridge.h"

namespace korvane::ui {

class DesktopSession final : public WindowController {
 public:
  // diagnostics, when given, gets the log and, at its level, each step's
  // time, the answers and the exchanges with the programmer (--log, -v).
  DesktopSession(MainWindow& window, Settings& settings, const ChipDatabase& database, UsbPort& port,
                 Clock& clock, std::filesystem::path lockFolder = LockFolder(),
                 DiagnosticLog* diagnostics = nullptr);
  ~DesktopSession() override;
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  // The window's first showing: the console's start-up texts, the presets
  // from the settings, the programmer, the worker and the timer. False when
  // the worker could not be created (the caller tells the operator and ends).
  bool Start();
  // Stops the timer and the worker and closes the programmer; safe twice.
  void Shutdown();

  void OnCommand(int id) override;
  void OnStateIconClicked() override;
  bool OnCloseRequest() override;

  // The tables the session identifies with, whose database is the one it was
  // made with: "Add this chip to my table..." loads them again after an add.
  // instead: one table file is read in place of all (--chipdb), and the
  // user's own is never read.
  void SetChipTables(ChipTables& tables, bool instead) {
    tables_ = &tables;
    tableInstead_ = instead;
  }
  // The history window, while it is open.
  HistoryWindow* OpenHistory() const { return historyWindow_; }

  ConsoleBridge& Console() { return console_; }
  PresetBridge& Panel() { return panel_; }
  PromptsBridge& Prompts() { return prompts_; }
  SharedWords& Shared() { return shared_; }
  ProgrammerLink& Link() { return link_; }
  EngineContext& Context() { return context_; }
  CommandCycle& Cycle() { return cycle_; }
  // The 1-second tick: the clock and the watchdog.
  void Tick();

 private:
  void OpenLocked(ProgrammerLink& link);
  void RecordCommand(const CommandOutcome& outcome);
  // On the window thread: what the command that ended leaves the two items
  // of the Setup menu.
  void AfterCommand(const CommandOutcome& outcome);
  void RefreshAddChip();
  void AddChip();
  void ShowHistory();

  MainWindow& window_;
  Settings& settings_;
  std::filesystem::path lockFolder_;
  ProgrammerLink link_;
  SharedWords shared_;
  ConsoleBridge console_;
  PresetBridge panel_;
  PromptsBridge prompts_;
  DiagnosticLog noLog_{kLevelQuiet};
  DiagnosticLog& diagnostics_;
  // What the engine writes and is answered, seen on its way into the log file.
  NotingConsole notingConsole_;
  NotingPrompts notingPrompts_;
  ExchangeLogger exchanges_;
  EngineContext context_;
  CommandCycle cycle_;
  QTimer timer_;
  ProgrammerLock programmerLock_;
  // Used on the worker only, around each command.
  CommandHistory history_;
  OperatorCommand historyCommand_ = OperatorCommand::kNone;
  ChipTables* tables_ = nullptr;
  bool tableInstead_ = false;
  // Window thread only: the words of the last scan's chip that answered and
  // matched no record, and whether the command controls are enabled.
  std::optional<ChipSignature> unknownChip_;
  bool controlsEnabled_ = false;
  QPointer<HistoryWindow> historyWindow_;
  // The busy programmer last reported, so a reconnect loop says it once.
  std::string reportedBusy_;
};

}  // namespace korvane::ui
