#include "cli/command_end.h"

#include <string.h>

#include "cli/signal_stop.h"
#include "cli/verdict.h"
#include "core/text_table.h"
#include "engine/command_dispatch.h"
#include "host/programmer_choice.h"
#include "image/image.h"
#include "link/link.h"

namespace korvane::cli {

CommandEnd EndCommand(EngineContext& context, OperatorCommand command, LinkStatus status, Clock& clock) {
  CommandEnd end;
  end.stopSignal = StopSignalNumber();
  if (end.stopSignal != 0 && context.outcome.settled) {
    // The command had taken its ending: the signal found nothing to stop.
    end.lateSignal = end.stopSignal;
    end.stopSignal = 0;
  }
  if (end.stopSignal != 0) {
    // The window's Break, without its reconnect: this program ends here.
    context.console.AppendLog(Text<10041>());
  } else if (status != LinkStatus::kOk) {
    ReportFatalError(context, status);
  }
  if (status != LinkStatus::kOk && end.stopSignal == 0) {
    // The link failed under the command: nothing more is sent over it.
    CloseProgrammer(context.link);
  } else if (command != OperatorCommand::kFileInfo) {
    LeaveProgrammer(context.link, clock);
  }

  end.exit = ExitCodeFor(context.outcome);
  if (status != LinkStatus::kOk) end.exit = ExitCode::kLinkFailure;
  end.shown = status != LinkStatus::kOk ? status : context.outcome.status;

  CommandOutcome& outcome = end.outcome;
  outcome = context.outcome;
  if (outcome.status == LinkStatus::kOk) outcome.status = status;
  if (end.stopSignal != 0) {
    // However far the command got, the operator stopped it.
    outcome.kind = OutcomeKind::kStopped;
  } else if (status != LinkStatus::kOk) {
    outcome.kind = OutcomeKind::kFailed;
  } else if (outcome.kind == OutcomeKind::kCompleted && outcome.fileError != FileError::kOk) {
    // The summary says what the exit code says: a dump that could not be
    // saved is a failed file, even where the log ends "Operation complete.".
    outcome.kind = OutcomeKind::kFileFailed;
  }
  return end;
}

std::string SignalName(int signo) {
  const char* abbrev = signo != 0 ? ::sigabbrev_np(signo) : nullptr;
  return signo == 0 ? std::string() : abbrev != nullptr ? std::string(abbrev) : std::to_string(signo);
}

std::string LateSignalNote(const CommandEnd& end) {
  if (end.lateSignal == 0) return {};
  return FormatText<23403>("SIG" + SignalName(end.lateSignal));
}

std::string VerdictOf(const CommandOutcome& outcome, const SummaryExtras& extras) {
  return VerdictLine(outcome, {.command = extras.command,
                               .signalName = SignalName(extras.stopSignal),
                               .linkStatusText = extras.linkStatusText,
                               .fileErrorText = extras.fileErrorText,
                               .fileErrorFile = extras.fileErrorFile});
}

int ExitCodeOf(const CommandEnd& end) {
  return end.stopSignal != 0 ? StoppedExitCode(end.stopSignal) : ToInt(end.exit);
}

SummaryExtras ExtrasOf(const CommandEnd& end, std::string_view command, std::string_view log) {
  SummaryExtras extras;
  extras.command = command;
  extras.exitCode = ExitCodeOf(end);
  extras.linkStatusText =
      end.shown != LinkStatus::kOk ? Text(LinkStatusMessage(end.shown)) : std::string_view{};
  // The command's own file failure first; else the file written after it.
  const bool own = end.outcome.fileError != FileError::kOk;
  const FileError fileError = own ? end.outcome.fileError : end.afterFile;
  extras.fileErrorText = fileError != FileError::kOk ? Text(FileErrorMessage(fileError)) : std::string_view{};
  extras.fileErrorFile = own ? end.outcome.fileErrorFile.native() : end.afterFilePath.native();
  extras.log = log;
  extras.stopSignal = end.stopSignal;
  return extras;
}

}  // namespace korvane::cli
