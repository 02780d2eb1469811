#include "ui/app.h"

#include <QApplication>
#include <QMessageBox>
#include <QStyleFactory>
#include <cstdio>
#include <memory>

#include "chipdb/chipdb.h"
#include "core/clock.h"
#include "core/diagnostic_log.h"
#include "core/text_table.h"
#include "core/translation.h"
#include "host/instance_lock.h"
#include "image/image.h"
#include "settings/settings.h"
#include "ui/close_request_filter.h"
#include "ui/desktop_options.h"
#include "ui/desktop_session.h"
#include "ui/dialogs/about_window.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/qt_translations.h"
#include "ui/signal_bridge.h"
#include "usb/port_by_name.h"

namespace korvane::ui {

namespace {

// Exit statuses for a start that failed: 255 for the lock, the chip table or the resources, 64 for
// bad options or a programmer name that gives no port.
constexpr int kNoWindow = 255;
constexpr int kUsage = 64;

void Put(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// Needs the QApplication, so it can only be used after that has been constructed.
void FatalBox(const QString& text) { QMessageBox::critical(nullptr, QText<2>(), text); }

}  // namespace

int RunDesktop(int argc, char** argv) {
  const std::string language = UseOperatorLanguage("korvane");
  DesktopOptions options;
  if (const std::string error = ParseDesktopOptions(argc, argv, options); !error.empty()) {
    Put(stderr, error);
    return kUsage;
  }
  if (options.help) {
    Put(stdout, Text<23060>());
    return 0;
  }
  if (options.version) {
    Put(stdout, Text<23626>());
    return 0;
  }
  // Before any window and before the settings: a second copy must not
  // touch either.
  InstanceLock instance;
  if (!instance.Acquire()) return kNoWindow;

  QApplication application(argc, argv);
  UseQtTranslations(application, language);
  QApplication::setApplicationName(QStringLiteral("korvane"));
  QApplication::setOrganizationName(QStringLiteral("Talvik"));
  // One look on every desktop: the form was laid out for it.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setQuitOnLastWindowClosed(true);

  Settings settings = LoadSettings();
  if (options.chipdb) {
    // Told before it is opened: a FIFO would hold the start for ever.
    if (const TextId refused = InputKindMessage(KindOfInput(*options.chipdb)); refused != TextId{}) {
      Put(stderr, FormatText<23302>(options.chipdb->string(), std::string(Text(refused))));
      FatalBox(QText<1>());
      return kNoWindow;
    }
  }
  ChipTables tables;
  const ChipDbStatus loaded = options.chipdb ? LoadChipTableInstead(*options.chipdb, tables)
                                             : LoadChipTables(DefaultChipTableFiles(), tables);
  const ChipDatabase& database = tables.database;
  for (const ChipTableNote& note : tables.notes) {
    Put(stderr, FormatText<23302>(note.file.string(), ChipTableNoteText(note)));
  }
  if (loaded != ChipDbStatus::kOk) {
    FatalBox(QText<1>());
    return kNoWindow;
  }
  if (!LoadAboutResources()) {
    FatalBox(QText<23065>());
    return kNoWindow;
  }
  SkippableSleepClock clock;
  std::string portError;
  NamedPort named = MakeNamedPort(options.programmer, database, clock, portError);
  if (named.port == nullptr) {
    Put(stderr, FormatText<23061>(portError));
    return kUsage;
  }
  // A simulated programmer without its timing model answers at once: the
  // protocol's waits have nothing to wait for, and a command takes the time
  // it takes in korvane-cli.
  clock.SkipSleeps(named.sim != nullptr && !named.sim->Timing().enabled);
  std::unique_ptr<UsbPort> port = std::move(named.port);

  // A log asked for but not to be had is told, and the program runs without it.
  DiagnosticLog diagnostics(options.verbosity);
  if (options.logFile) {
    std::string reason;
    if (diagnostics.OpenFile(*options.logFile, reason)) {
      std::string line;
      for (int i = 1; i < argc; ++i) line += std::string(i > 1 ? " " : "") + argv[i];
      std::string version(Text<23626>());
      while (!version.empty() && version.back() == '\n') version.pop_back();
      diagnostics.FileOnly({}, FormatText<23795>(version, line));
    } else {
      Put(stderr, FormatText<23868>(options.logFile->string(), reason));
    }
  }

  int status = 0;
  {
    MainWindow window;
    DesktopSession session(window, settings, database, *port, clock, LockFolder(),
                           diagnostics.HasFile() ? &diagnostics : nullptr);
    session.SetChipTables(tables, options.chipdb.has_value());
    const SignalBridge signalBridge(window);
    const CloseRequestFilter closeRequests(window);
    window.show();
    if (!session.Start()) {
      session.Shutdown();
      QMessageBox::critical(&window, QText<10038>(), QText<10039>());
      return 0;
    }
    // Told in the log too: an operator may never see the terminal.
    for (const ChipTableNote& note : tables.notes) {
      session.Console().AppendLog(FormatText<23300>(note.file.string(), ChipTableNoteText(note)));
    }
    status = QApplication::exec();
    session.Shutdown();
  }
  SaveSettings(settings);
  return status == 0 ? 0 : kNoWindow;
}

}  // namespace korvane::ui
