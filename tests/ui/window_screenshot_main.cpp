// Not a test: the real main window over the simulated programmer on a
// display, in the states an operator sees, each saved as a picture for
// scripts/screenshot: idle online and offline, after Sign, during a Write,
// after a Verify with mismatches, every prompt, the presets dialogs, the
// About window, and the unknown chip's dialog and the history window.
// Usage: ui_window_shots <output-folder>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>
#include <thread>

#include "core/translation.h"
#include "ui/dialogs/about_window.h"
#include "ui/dialogs/presets_dialogs.h"
#include "ui/form_table.h"
#include "ui/history_window.h"
#include "ui/prompts/prompt_dialog.h"
#include "ui/qt_translations.h"
#include "window_fixture.h"

using namespace korvane;
using namespace korvane::ui;
using korvane::test::WindowFixture;

namespace {

QString g_folder;

void Settle(int ms = 400) { QTest::qWait(ms); }

// The main window and whatever opened over it.
void Shoot(const QWidget& window, const QString& name) {
  QRect area = window.frameGeometry();
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top != &window && top->isVisible()) area = area.united(top->frameGeometry());
  }
  area.adjust(-6, -6, 6, 6);
  const QPixmap shot = window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  const QString file = g_folder + QLatin1Char('/') + name + QStringLiteral(".png");
  if (!shot.save(file)) qWarning("cannot write %s", qPrintable(file));
}

bool WriteFile(const QString& path, const std::vector<std::uint8_t>& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) &&
         file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) ==
             static_cast<qint64>(bytes.size());
}

// A prompt asked from a worker thread, as the engine asks it; shot once it
// shows, then withdrawn by a stop request.
void ShootPrompt(WindowFixture& fixture, const QString& name,
                 const std::function<void(OperatorPrompts&, const StopFlag&)>& ask) {
  StopFlag stop{false};
  std::thread worker([&] { ask(fixture.Session().Prompts(), stop); });
  if (fixture.WaitPrompt() != nullptr) {
    Settle();
    Shoot(fixture.Window(), name);
  }
  stop = true;
  while (!QTest::qWaitFor([&] { return fixture.Session().Prompts().OpenPrompt() == nullptr; }, 100)) {
  }
  worker.join();
}

// A modal window of the window thread, shot from a timer inside its loop.
void ShootModal(WindowFixture& fixture, const QString& name, const std::function<void()>& open) {
  QTimer::singleShot(700, [&fixture, name] {
    Shoot(fixture.Window(), name);
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top != &fixture.Window() && top->isVisible()) top->close();
    }
  });
  open();
}

void MainStates() {
  {
    WindowFixture fixture(ChipMode::kUoc, false);
    Settle();
    Shoot(fixture.Window(), QStringLiteral("main-offline"));
  }
  WindowFixture fixture;
  if (!fixture.WaitOnline()) qWarning("the programmer did not come online");
  Settle();
  Shoot(fixture.Window(), QStringLiteral("main-idle"));

  fixture.Shortcut(Qt::CTRL | Qt::Key_S);
  if (!fixture.WaitBusy() || !fixture.WaitIdle()) qWarning("the command did not run");
  Settle();
  Shoot(fixture.Window(), QStringLiteral("main-after-sign"));
}

void WriteAndVerify() {
  WindowFixture fixture;
  if (!fixture.WaitOnline()) qWarning("the programmer did not come online");
  sim::SimChip& chip = *fixture.Programmer().Chip();
  std::vector<std::uint8_t> image = chip.SaveImage();
  for (std::size_t i = 0; i < 0x20000; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
  const QString path = fixture.Path(QStringLiteral("tv.bin"));
  WriteFile(path, image);
  fixture.UseFile(path, true);
  // A smaller code preset asks first: the question over the running Write.
  fixture.PickPresets(0, QStringLiteral(" 64Kb"));
  fixture.Session().Prompts().SetTickInterval(0);
  fixture.TestClock().SetSleepUs(6000);
  fixture.Click(control::kWrite);
  if (PromptDialog* prompt = fixture.WaitPrompt()) {
    Settle();
    Shoot(fixture.Window(), QStringLiteral("write-size-question"));
    QTest::mouseClick(prompt->Button(kYesButtonId), Qt::LeftButton);
  }
  // Past the question and part way through the memories: the Autoset scan
  // before it may have left a full bar.
  const auto underWay = [&] {
    const int done = fixture.Window().Progress()->value();
    return fixture.Session().Prompts().OpenPrompt() == nullptr && done > 2000 && done < 9000;
  };
  if (!QTest::qWaitFor(underWay, 20000)) {
    qWarning("the Write shows no progress");
  }
  Shoot(fixture.Window(), QStringLiteral("write-in-progress"));
  fixture.TestClock().SetSleepUs(200);
  if (!fixture.WaitIdle(60000)) qWarning("the command did not end");

  // A few cells the flash did not take: Verify lists them.
  for (std::size_t cell : {0x100u, 0x2345u, 0x7FFFu, 0x9001u, 0xABCDu, 0x12345u}) {
    chip.Set(sim::SimMemory::kCode, cell, 0x00);
  }
  fixture.Click(control::kVerify);
  if (!fixture.WaitBusy() || !fixture.WaitIdle()) qWarning("the command did not run");
  Settle();
  Shoot(fixture.Window(), QStringLiteral("verify-mismatches"));
}

void Prompts() {
  WindowFixture fixture;
  if (!fixture.WaitOnline()) qWarning("the programmer did not come online");
  // Fast ticks, so a withdrawn prompt goes at once; the counts are not
  // shown moving in a still picture anyway.
  fixture.Session().Prompts().SetTickInterval(50);
  ShootPrompt(fixture, QStringLiteral("prompt-many-chips"),
              [](OperatorPrompts& p, const StopFlag& stop) { p.PromptManyChips(stop); });
  ShootPrompt(fixture, QStringLiteral("prompt-no-chip"),
              [](OperatorPrompts& p, const StopFlag& stop) { p.PromptNoChip(stop); });
  ShootPrompt(fixture, QStringLiteral("prompt-overwrite"),
              [](OperatorPrompts& p, const StopFlag& stop) { p.PromptOverwrite(stop); });
  ShootPrompt(fixture, QStringLiteral("prompt-unpatchable"),
              [](OperatorPrompts& p, const StopFlag& stop) { p.PromptUnpatchable(stop); });
  ShootPrompt(fixture, QStringLiteral("prompt-bad-signature"),
              [](OperatorPrompts& p, const StopFlag& stop) { p.PromptBadSignature(stop); });
  ShootPrompt(fixture, QStringLiteral("prompt-size-mismatch"),
              [](OperatorPrompts& p, const StopFlag& stop) { p.PromptSizeMismatch(15, stop); });
  ShootPrompt(fixture, QStringLiteral("prompt-dump-file"), [](OperatorPrompts& p, const StopFlag& stop) {
    std::filesystem::path name = "image.bin";
    p.PromptDumpFile(name, stop);
  });

  // The busy prompt answers a close request while a command runs.
  fixture.PickPresets(0, QStringLiteral("128Kb"));
  fixture.UseFile(fixture.Path(QStringLiteral("dump.bin")), true);
  fixture.TestClock().SetSleepUs(4000);
  fixture.Session().Prompts().SetTickInterval(1000);
  fixture.Click(control::kRead);
  if (!fixture.WaitBusy()) qWarning("the Read did not start");
  ShootModal(fixture, QStringLiteral("prompt-busy"), [&] { fixture.Window().close(); });
  fixture.TestClock().SetSleepUs(200);
  if (!fixture.WaitIdle(60000)) qWarning("the command did not end");
}

void Dialogs() {
  WindowFixture fixture;
  if (!fixture.WaitOnline()) qWarning("the programmer did not come online");
  ShootModal(fixture, QStringLiteral("sign-scan-dialog"), [&] {
    ShowSignScanDialog(&fixture.Window(), fixture.StoredSettings(),
                       [&](std::uint8_t mask) { fixture.Session().Panel().ApplyAutosetRule(mask); });
  });
  ShootModal(fixture, QStringLiteral("spm-dialog"),
             [&] { ShowSpmDialog(&fixture.Window(), fixture.StoredSettings()); });
  ShootModal(fixture, QStringLiteral("about-window"), [&] { ShowAbout(&fixture.Window()); });
}

// A chip that answers with words no record holds: the dialog that adds it,
// once as filled in and once refusing a name the built-in table holds; then
// the history with the Signs before and after the record was added.
void ChipTable() {
  WindowFixture fixture("family=uoc3,words=0x1234/0x5678/0x9ABC/0xDEF0");
  if (!fixture.WaitOnline()) qWarning("the programmer did not come online");
  fixture.Click(control::kSign);
  if (!fixture.WaitBusy() || !fixture.WaitIdle()) qWarning("the command did not run");
  QAction* add = fixture.Window().Action(control::kAddChip);
  if (!add->isEnabled()) qWarning("the unknown chip left nothing to add");
  const auto inDialog = [](const std::function<void(QWidget*)>& step) {
    QTimer::singleShot(300, [step] {
      if (QWidget* dialog = QApplication::activeModalWidget()) step(dialog);
    });
  };
  const auto fill = [](QWidget* dialog, const char* name) {
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("name")))
      edit->setText(QLatin1String(name));
  };
  const auto press = [](QWidget* dialog, const char* button) {
    if (auto* push = dialog->findChild<QPushButton*>(QLatin1String(button))) push->click();
  };
  inDialog([&](QWidget* dialog) {
    fill(dialog, "om8363h/n3/4");
    press(dialog, "add");
  });
  ShootModal(fixture, QStringLiteral("add-chip-refused"), [&] { add->trigger(); });
  inDialog([&](QWidget* dialog) {
    fill(dialog, "MY-UOC3");
    Settle();
    Shoot(fixture.Window(), QStringLiteral("add-chip-dialog"));
    press(dialog, "add");
  });
  add->trigger();

  fixture.Click(control::kSign);
  if (!fixture.WaitBusy() || !fixture.WaitIdle()) qWarning("the command did not run");
  fixture.Window().Action(control::kHistory)->trigger();
  Settle();
  Shoot(fixture.Window(), QStringLiteral("history-window"));
  if (HistoryWindow* history = fixture.Session().OpenHistory()) history->close();
}

}  // namespace

int main(int argc, char** argv) {
  // In the language the environment asks for, as the program itself.
  const std::string language = korvane::UseOperatorLanguage("ui_window_shots");
  QApplication application(argc, argv);
  korvane::ui::UseQtTranslations(application, language);
  g_folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/screenshots");
  QDir().mkpath(g_folder);
  LoadAboutResources();
  MainStates();
  WriteAndVerify();
  Prompts();
  Dialogs();
  ChipTable();
  return 0;
}
