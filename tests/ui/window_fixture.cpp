#include "window_fixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "ui/form_table.h"
#include "ui/qt_text.h"

namespace korvane::test {

namespace {

// Waits in an event loop of its own, as the program's window thread does:
// the worker's calls into the window are served the moment they arrive
// (QTest::qWaitFor sleeps between its rounds, and every such call would
// wait out the sleep).
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  // A condition that already holds returns without running the loop.
  if (done()) return true;
  QEventLoop loop;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  look.start(2);
  // Tied to the loop, so a time-out still pending is dropped when the loop goes out of scope.
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  loop.exec();
  // Asked again because the loop ends the same way on success and on time-out.
  return done();
}

}  // namespace

namespace {

// The folders of the user's own files, in the test's folder: the tables the
// window reads and the history it writes are the test's alone.
void UseFoldersOf(const QTemporaryDir& dir) {
  qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
  qputenv("XDG_STATE_HOME", dir.filePath(QStringLiteral("state")).toUtf8());
}

}  // namespace

WindowFixture::WindowFixture(ChipMode family, bool online, Settings settings)
    : settings_(std::move(settings)) {
  UseFoldersOf(dir_);
  LoadChipTables(DefaultChipTableFiles(), tables_);
  port_ = std::make_unique<sim::SimPort>(clock_);
  sim::SimProgrammer& programmer = port_->AddProgrammer();
  programmer.KeepTrace(true);
  programmer.InsertChip(sim::MakeChipOfFamily(tables_.database, family));
  if (!online) programmer.Unplug();
  Open();
}

WindowFixture::WindowFixture(std::string_view simOptions, Settings settings)
    : settings_(std::move(settings)) {
  UseFoldersOf(dir_);
  LoadChipTables(DefaultChipTableFiles(), tables_);
  sim::SimOptionsError error;
  port_ = sim::MakeSimPort(simOptions, tables_.database, clock_, error);
  if (port_ == nullptr) qFatal("bad simulator options: %s", error.message.c_str());
  port_->Programmer(0).KeepTrace(true);
  Open();
}

void WindowFixture::Open() {
  window_ = std::make_unique<ui::MainWindow>();
  session_ = std::make_unique<ui::DesktopSession>(*window_, settings_, tables_.database, *port_, clock_,
                                                  LockFolder());
  session_->SetChipTables(tables_, false);
  window_->show();
  // Accelerators reach only the active window.
  window_->activateWindow();
  if (!QTest::qWaitForWindowActive(window_.get())) qWarning("the main window did not become active");
  session_->Start();
}

std::filesystem::path WindowFixture::UserTable() const { return UserChipTablePath(); }

std::filesystem::path WindowFixture::LockFolder() const {
  return ui::QStringToPath(dir_.filePath(QStringLiteral("locks")));
}

WindowFixture::~WindowFixture() {
  // The session works on the window by reference, so it is shut down and destroyed first.
  session_->Shutdown();
  session_.reset();
  window_.reset();
}

void WindowFixture::Click(int controlId) {
  auto* button = window_->ControlAs<QAbstractButton>(controlId);
  QTest::mouseClick(button, Qt::LeftButton);
}

void WindowFixture::Shortcut(QKeyCombination key) {
  QTest::keyClick(window_.get(), key.key(), key.keyboardModifiers());
}

bool WindowFixture::WaitIdle(int timeoutMs) {
  // The rest window ends with the command word cleared, then the controls
  // come back: both say the cycle is idle again.
  return WaitUntil(
      [this] {
        // With the link closed the Sign button may stay disabled, so then the cleared command word
        // is enough.
        return session_->Shared().pendingCommand.load() == 0 &&
               (window_->Control(ui::control::kSign)->isEnabled() || !session_->Link().IsOpen());
      },
      timeoutMs);
}

bool WindowFixture::WaitBusy(int timeoutMs) {
  return WaitUntil([this] { return session_->Shared().pendingCommand.load() != 0; }, timeoutMs);
}

bool WindowFixture::WaitOnline(int timeoutMs) {
  return WaitUntil(
      [this] {
        return window_->StatusBarText()->text().startsWith(QStringLiteral("UOC programmer online.")) &&
               window_->StatusText()->text() == ui::QText<10028>();
      },
      timeoutMs);
}

ui::PromptDialog* WindowFixture::WaitPrompt(int timeoutMs) {
  ui::PromptDialog* prompt = nullptr;
  const bool open = WaitUntil(
      [&] {
        prompt = qobject_cast<ui::PromptDialog*>(session_->Prompts().OpenPrompt());
        return prompt != nullptr && prompt->isVisible();
      },
      timeoutMs);
  // The pointer may be set while the prompt is not yet visible, so a time-out returns null and not
  // that prompt.
  return open ? prompt : nullptr;
}

void WindowFixture::PickPresets(int chipTypeIndex, const QString& codeSize) {
  auto* autoset = window_->ControlAs<QCheckBox>(ui::control::kAutoset);
  // A click, unlike setChecked, also emits the clicked signal, as an operator's would.
  if (autoset->isChecked()) autoset->click();
  window_->ControlAs<QComboBox>(ui::control::kChipType)->setCurrentIndex(chipTypeIndex);
  auto* codes = window_->ControlAs<QComboBox>(ui::control::kCodeSize);
  // The text must match an entry in full, spaces included; an unknown one gives -1 and clears the
  // selection.
  codes->setCurrentIndex(codes->findText(codeSize));
}

void WindowFixture::UseFile(const QString& path, bool bin) {
  window_->ControlAs<QRadioButton>(bin ? ui::control::kBinFormat : ui::control::kHexFormat)->click();
  window_->ControlAs<QLineEdit>(ui::control::kFileName)->setText(path);
}

QString WindowFixture::Log() const { return window_->Log()->Text(); }
QString WindowFixture::StatusText() const { return window_->StatusText()->text(); }

}  // namespace korvane::test
