// The prompts as the operator meets them: asked from a worker thread the way
// the engine asks, answered here with clicks and keys, their ticks driven by
// hand so that no test waits for real seconds.
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>

#include "core/text_table.h"
#include "engine/operator_prompts.h"
#include "ui/dialog_units.h"
#include "ui/prompts/dump_file_prompt.h"
#include "ui/prompts/prompt_dialog.h"
#include "ui/prompts/prompts_bridge.h"
#include "ui/qt_text.h"

using namespace korvane;
using namespace korvane::ui;

namespace {

// Puts every operator prompt on screen and checks its text, countdown, answer and placement. Ask
// opens a prompt, hands it to a lambda that plays the operator on the window thread, and returns
// the answer. The busy prompt blocks this thread, so its operator is queued first; the others
// block a worker while this thread pumps events. The bridge, the worker and the lambdas share
// pending_, stop_ and dumpFileName_, which init sets afresh for each data row. Lambdas mostly copy
// what they see into locals, compared once Ask has returned and the prompt may be gone.
enum class Asked {
  kBusy,
  kManyChips,
  kNoChip,
  kOverwrite,
  kUnpatchable,
  kBadSignature,
  kSizeMismatch,
  kDumpFile
};

// What the operator does to an open prompt. The yes, no and ok entries need a form with a button
// of that object name.
enum class Act {
  kClickYes,
  kClickNo,
  kClickOk,
  kEscape,
  kReturn,
  kReturnOnYes,
  kCloseWindow,
  kEndCommandThenOk
};

// Searches the prompt's children by object name and gives null when the form has no such button.
// The click helpers use the result unchecked, so the name must fit the form.
QPushButton* ButtonOf(QWidget* prompt, const char* name) {
  return prompt->findChild<QPushButton*>(QLatin1String(name));
}

// The count stands on NO where the form has that button, otherwise on OK. A form with neither
// gives an empty string.
QString CountingText(QWidget* prompt) {
  QPushButton* button = ButtonOf(prompt, "noButton");
  if (button == nullptr) button = ButtonOf(prompt, "okButton");
  return button != nullptr ? button->text() : QString();
}

// Calls Tick directly on the window thread. The pointer is not looked at again between ticks, so
// the prompt must outlive the whole loop, even if an earlier tick closes it.
void Ticks(QWidget* prompt, int count) {
  auto* dialog = qobject_cast<PromptDialog*>(prompt);
  for (int i = 0; i < count; ++i) dialog->Tick();
}

}  // namespace

// Lets the enums be test data columns for addColumn and QFETCH. The macro specialises a template
// of the global namespace, so it has to stand outside the anonymous one.
Q_DECLARE_METATYPE(Asked)
Q_DECLARE_METATYPE(Act)

class PromptsTest : public QObject {
  Q_OBJECT

 private:
  // Parent of the prompts, owned by the test: made in init and deleted in cleanup, after the
  // bridge.
  QWidget* owner_ = nullptr;
  // The command word: nonzero while a command runs. The bridge has to see it change while the busy
  // prompt is open, since the answer to OK depends on it.
  std::atomic<std::uint32_t> pending_{0};
  // Handed to each prompt call and set from the window thread while a worker may be waiting on its
  // prompt.
  StopFlag stop_{false};
  // Optional so that each row gets a new bridge and cleanup can end it before the owner goes.
  std::optional<PromptsBridge> bridge_;
  // Both input and output of the dump file prompt. The worker may change it, so tests read it only
  // after taking the worker's answer, which orders the two threads.
  std::filesystem::path dumpFileName_;

  // Gives all prompts one signature. The two that ask nothing, many chips and no chip, report
  // false, and only the size mismatch uses the mask.
  bool AskOnThisThread(Asked asked, std::uint32_t mask) {
    switch (asked) {
      case Asked::kBusy:
        return bridge_->PromptBusy(stop_);
      case Asked::kManyChips:
        bridge_->PromptManyChips(stop_);
        return false;
      case Asked::kNoChip:
        bridge_->PromptNoChip(stop_);
        return false;
      case Asked::kOverwrite:
        return bridge_->PromptOverwrite(stop_);
      case Asked::kUnpatchable:
        return bridge_->PromptUnpatchable(stop_);
      case Asked::kBadSignature:
        return bridge_->PromptBadSignature(stop_);
      case Asked::kSizeMismatch:
        return bridge_->PromptSizeMismatch(mask, stop_);
      case Asked::kDumpFile:
        return bridge_->PromptDumpFile(dumpFileName_, stop_);
    }
    return false;
  }

  // Waits (pumping events) for the worker's answer; a prompt still open
  // after a while is stopped, so that a failing test ends.
  bool Answer(std::future<bool>& answer) {
    // A zero wait only polls. Blocking on the future here would hang both threads, because the
    // worker's prompt needs this thread's events to open and close.
    const auto ready = [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    if (!QTest::qWaitFor(ready)) {
      qWarning("the prompt did not close");
      while (QWidget* open = bridge_->OpenPrompt()) qobject_cast<PromptDialog*>(open)->done(kSafeAnswer);
      (void)QTest::qWaitFor(ready);
    }
    // A future gives its value once, so a caller that has already taken it must not come here with
    // the same one.
    return answer.get();
  }

  // Asks as its caller does: the busy prompt on this (the window) thread,
  // the others from a worker thread. The operator acts on the open prompt.
  bool Ask(Asked asked, const std::function<void(QWidget*)>& operatorActs, std::uint32_t mask = 0) {
    // PromptBusy does not return until its prompt closes, so the operator is queued before the
    // call and runs inside the prompt's event loop. The lambda refers to this function's
    // arguments, so pending_ must be nonzero here: with no prompt the timer would fire after they
    // are gone.
    if (asked == Asked::kBusy) {
      QTimer::singleShot(0, owner_, [&] {
        // Guarded because the operator's action may delete the prompt.
        const QPointer<QWidget> open = bridge_->OpenPrompt();
        if (open) operatorActs(open);
        // A prompt left open would keep PromptBusy from returning and the test from ending, so it
        // is closed with the safe answer.
        if (open && !qobject_cast<PromptDialog*>(open)->Closed()) {
          qWarning("the prompt did not close");
          qobject_cast<PromptDialog*>(open)->done(kSafeAnswer);
        }
      });
      return AskOnThisThread(asked, mask);
    }
    // The async policy forces a real thread. A deferred task would never report ready to the
    // polling in Answer, and the prompt would be asked on the wrong thread.
    std::future<bool> answer = std::async(std::launch::async, [&] { return AskOnThisThread(asked, mask); });
    // When no prompt opens in time the operator is skipped, but the worker's answer is still
    // collected below.
    if (QTest::qWaitFor([&] { return bridge_->OpenPrompt() != nullptr; }))
      operatorActs(bridge_->OpenPrompt());
    return Answer(answer);
  }

  // Inside the class this function hides the enum of the same name, so the type is written ::Act.
  // Act::kClickYes still works, because lookup of a name before :: ignores functions.
  void Act(QWidget* prompt, ::Act act) {
    switch (act) {
      case Act::kClickYes:
        QTest::mouseClick(ButtonOf(prompt, "yesButton"), Qt::LeftButton);
        break;
      case Act::kClickNo:
        QTest::mouseClick(ButtonOf(prompt, "noButton"), Qt::LeftButton);
        break;
      // Ends the command while the prompt is open, then presses OK. This shows that the busy
      // answer depends on the state at the click, not at the opening.
      case Act::kEndCommandThenOk:
        pending_ = 0;
        [[fallthrough]];
      case Act::kClickOk:
        QTest::mouseClick(ButtonOf(prompt, "okButton"), Qt::LeftButton);
        break;
      case Act::kEscape:
        QTest::keyClick(prompt, Qt::Key_Escape);
        break;
      case Act::kReturn:
        QTest::keyClick(prompt, Qt::Key_Return);
        break;
      case Act::kReturnOnYes:
        // With the focus on YES, Return would normally press it; the expected answer is still the
        // safe one.
        ButtonOf(prompt, "yesButton")->setFocus();
        QTest::keyClick(ButtonOf(prompt, "yesButton"), Qt::Key_Return);
        break;
      case Act::kCloseWindow:
        prompt->close();
        break;
    }
  }

  // The form as its template gives it, placed over the owner.
  void CheckForm(QWidget* prompt, int templateId, QSize formUnits, int pictureId) {
    // A failed check returns from this helper only, so the caller still sends its Escape and the
    // prompt closes.
    QCOMPARE(qobject_cast<PromptDialog*>(prompt)->TemplateId(), templateId);
    // Template sizes are in dialog units, whose pixel size depends on the form's font.
    QCOMPARE(prompt->size(), DialogUnits(FormFont()).ToPixels(formUnits.width(), formUnits.height()));
    QCOMPARE(prompt->pos(), CentredOver(owner_->frameGeometry(), prompt->frameGeometry().size(),
                                        owner_->screen()->availableGeometry()));
    QCOMPARE(prompt->parentWidget(), owner_);
    QVERIFY(prompt->windowModality() != Qt::NonModal);
    QVERIFY(prompt->windowTitle().isEmpty());
    QVERIFY(!prompt->windowFlags().testFlag(Qt::WindowCloseButtonHint));

    // Only direct children carrying a controlId count as form controls; other helper widgets are
    // left out of the layout checks.
    QList<QWidget*> controls;
    for (QWidget* child : prompt->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (child->property("controlId").isValid()) controls << child;
    }
    // Keeps the loops below from passing on an empty or nearly empty list.
    QVERIFY(controls.size() >= 4);
    for (QWidget* control : controls) {
      QVERIFY2(prompt->rect().contains(control->geometry()), qPrintable(control->objectName()));
      QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
      for (QWidget* other : controls) {
        // Controls may touch: QRect::intersects is true only when they share at least one pixel.
        if (other != control && control->geometry().intersects(other->geometry())) {
          QFAIL(qPrintable(control->objectName() + QStringLiteral(" overlaps ") + other->objectName()));
        }
      }
    }
    const auto* picture = prompt->findChild<QLabel*>(QStringLiteral("pictureLabel"));
    QCOMPARE(picture->size(), QSize(96, 96));
    QCOMPARE(picture->property("pictureId").toInt(), pictureId);
    const QFont font = prompt->findChild<QLabel*>(QStringLiteral("textLabel"))->font();
    QCOMPARE(font.family(), QStringLiteral("Arial"));
    QCOMPARE(font.pixelSize(), 14);
    QCOMPARE(font.weight(), QFont::Bold);
    QVERIFY(!prompt->findChild<QLabel*>(QStringLiteral("textLabel"))->text().contains(QLatin1Char('\r')));
  }

 private slots:
  // Runs before each data row. One test object serves them all, so whatever a row may have changed
  // is set back here.
  void init() {
    owner_ = new QWidget;
    owner_->setGeometry(200, 150, 400, 300);
    owner_->show();
    QVERIFY(QTest::qWaitForWindowExposed(owner_));
    // A command runs by default, so the busy prompt opens and its OK answers true.
    pending_ = 1;
    stop_ = false;
    dumpFileName_ = "image.bin";
    bridge_.emplace(owner_, pending_);
    // With interval 0 the tests send the ticks themselves; a test that wants the prompt's own
    // timer sets another interval before asking.
    bridge_->SetTickInterval(0);
  }

  void cleanup() {
    // The bridge goes first, while the owner it was given still exists.
    bridge_.reset();
    delete owner_;
  }

  // The first number shown equals the ticks needed to close. The busy row expects true because its
  // command is still running at zero; the other rows expect false.
  void CountsDownAndAnswersSafelyAtZero_data() {
    QTest::addColumn<Asked>("asked");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<int>("ticksToClose");
    QTest::addColumn<bool>("expected");
    QTest::newRow("busy") << Asked::kBusy << "OK [14]"
                          << "OK [1]" << 14 << true;
    QTest::newRow("many chips") << Asked::kManyChips << "OK [59]"
                                << "OK [1]" << 59 << false;
    QTest::newRow("no chip") << Asked::kNoChip << "OK [29]"
                             << "OK [1]" << 29 << false;
    QTest::newRow("overwrite") << Asked::kOverwrite << "NO [59]"
                               << "NO [1]" << 59 << false;
    QTest::newRow("unpatchable") << Asked::kUnpatchable << "NO [59]"
                                 << "NO [1]" << 59 << false;
    QTest::newRow("bad signature") << Asked::kBadSignature << "NO [59]"
                                   << "NO [1]" << 59 << false;
    QTest::newRow("size mismatch") << Asked::kSizeMismatch << "NO [59]"
                                   << "NO [1]" << 59 << false;
  }
  // For the overwrite row, 58 ticks take NO [59] down to NO [1] with the prompt still open, and
  // the 59th closes it.
  void CountsDownAndAnswersSafelyAtZero() {
    QFETCH(Asked, asked);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(int, ticksToClose);
    QFETCH(bool, expected);
    QString shownFirst, shownLast, shownAtZero;
    bool openBeforeZero = false, closedAtZero = false;
    const bool answer = Ask(asked, [&](QWidget* prompt) {
      shownFirst = CountingText(prompt);
      Ticks(prompt, ticksToClose - 1);
      shownLast = CountingText(prompt);
      openBeforeZero = prompt->isVisible();
      Ticks(prompt, 1);
      // Reads the prompt after it has closed, so closing may hide it but must not delete it while
      // this lambda runs.
      shownAtZero = CountingText(prompt);
      closedAtZero = !prompt->isVisible();
    });
    QCOMPARE(shownFirst, first);
    QCOMPARE(shownLast, last);
    QVERIFY(openBeforeZero);
    QVERIFY(closedAtZero);
    // At zero the count leaves the caption: OK [14] ends as plain OK.
    QCOMPARE(shownAtZero, first.left(2));
    QCOMPARE(answer, expected);
  }

  void AnswersTheOperator_data() {
    QTest::addColumn<Asked>("asked");
    QTest::addColumn<::Act>("act");
    QTest::addColumn<bool>("expected");
    QTest::newRow("overwrite YES") << Asked::kOverwrite << Act::kClickYes << true;
    QTest::newRow("overwrite NO") << Asked::kOverwrite << Act::kClickNo << false;
    QTest::newRow("overwrite Esc") << Asked::kOverwrite << Act::kEscape << false;
    QTest::newRow("overwrite Return") << Asked::kOverwrite << Act::kReturn << false;
    // YES takes a click or the space bar, never Return.
    QTest::newRow("overwrite Return on YES") << Asked::kOverwrite << Act::kReturnOnYes << false;
    QTest::newRow("overwrite closed") << Asked::kOverwrite << Act::kCloseWindow << false;
    QTest::newRow("unpatchable YES") << Asked::kUnpatchable << Act::kClickYes << true;
    QTest::newRow("bad signature YES") << Asked::kBadSignature << Act::kClickYes << true;
    QTest::newRow("bad signature Esc") << Asked::kBadSignature << Act::kEscape << false;
    QTest::newRow("size mismatch YES") << Asked::kSizeMismatch << Act::kClickYes << true;
    QTest::newRow("size mismatch Esc") << Asked::kSizeMismatch << Act::kEscape << false;
    // AskOnThisThread gives false for this prompt and for many chips whatever happens, so these
    // two rows really check that the action closes the form.
    QTest::newRow("no chip OK") << Asked::kNoChip << Act::kClickOk << false;
    QTest::newRow("many chips Esc") << Asked::kManyChips << Act::kEscape << false;
    QTest::newRow("busy OK, command runs") << Asked::kBusy << Act::kClickOk << true;
    QTest::newRow("busy OK, command ended") << Asked::kBusy << Act::kEndCommandThenOk << false;
  }
  void AnswersTheOperator() {
    QFETCH(Asked, asked);
    QFETCH(::Act, act);
    QFETCH(bool, expected);
    bool closed = false;
    QCOMPARE(Ask(asked,
                 [&](QWidget* prompt) {
                   // The action may delete the prompt, so a null guard counts as closed just as a
                   // hidden prompt does.
                   const QPointer<QWidget> guard(prompt);
                   Act(prompt, act);
                   closed = guard.isNull() || !guard->isVisible();
                 }),
             expected);
    QVERIFY(closed);
  }

  void BusyShowsNothingWhenNoCommandRuns() {
    pending_ = 0;
    bool shown = false;
    // Queued before the call: had PromptBusy opened a prompt, its event loop would have run this
    // timer and recorded it.
    QTimer::singleShot(0, owner_, [&] { shown = bridge_->OpenPrompt() != nullptr; });
    QCOMPARE(bridge_->PromptBusy(stop_), false);
    // If no loop ran, the timer is still waiting. It is run here, while the local it writes to
    // exists.
    QCoreApplication::processEvents();
    QVERIFY(!shown);
  }

  // A tick of 0 means the test sends the tick that notices the stop; 200 leaves that to the
  // prompt's own timer.
  void ClosesSoonAfterAStop_data() {
    QTest::addColumn<Asked>("asked");
    QTest::addColumn<int>("tickMs");
    QTest::newRow("question, its next tick") << Asked::kOverwrite << 0;
    QTest::newRow("dump file, its next tick") << Asked::kDumpFile << 0;
    // 59 ticks of 200 ms would outlast the wait for the answer: only the
    // stop can close it in time.
    QTest::newRow("question, its own timer") << Asked::kOverwrite << 200;
    QTest::newRow("dump file, its own timer") << Asked::kDumpFile << 200;
  }
  void ClosesSoonAfterAStop() {
    QFETCH(Asked, asked);
    QFETCH(int, tickMs);
    bridge_->SetTickInterval(tickMs);
    const bool answer = Ask(asked, [&](QWidget* prompt) {
      // In the dump file rows this makes the field differ from the stored name, so an unchanged
      // name at the end proves that the edit was dropped.
      QTest::keyClicks(prompt->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")), QStringLiteral("x"));
      stop_ = true;
      // One tick is far from the 59 the question needs to run out, so its closing comes from the
      // stop.
      if (tickMs == 0) Ticks(prompt, 1);
    });
    QCOMPARE(answer, false);
    // A forced close is not a command: the field was not taken.
    QCOMPARE(dumpFileName_, std::filesystem::path("image.bin"));
  }

  void StoppedBeforeOpeningIsNeverShown() {
    stop_ = true;
    // No operator acts and no tick is sent, so the false answer can come only from the stop that
    // was set before the worker started.
    std::future<bool> answer =
        std::async(std::launch::async, [&] { return bridge_->PromptOverwrite(stop_); });
    QCOMPARE(Answer(answer), false);
    QVERIFY(bridge_->OpenPrompt() == nullptr);
  }

  void ANewerPromptClosesTheOlder_data() {
    QTest::addColumn<Asked>("asked");
    QTest::newRow("question") << Asked::kOverwrite;
    QTest::newRow("dump file") << Asked::kDumpFile;
  }
  void ANewerPromptClosesTheOlder() {
    QFETCH(Asked, asked);
    // Started directly and not through Ask, because this prompt has to stay open while the busy
    // one opens over it.
    std::future<bool> worker = std::async(std::launch::async, [&] { return AskOnThisThread(asked, 0); });
    QVERIFY(QTest::qWaitFor([&] { return bridge_->OpenPrompt() != nullptr; }));
    const QPointer<QWidget> older = bridge_->OpenPrompt();
    QString busyText;
    bool olderClosed = false, answeredMeanwhile = false, olderAnswer = true;
    // The operator asks to close the main window while the worker waits.
    QTimer::singleShot(0, owner_, [&] {
      // PromptBusy's loop is running by now, so the open prompt is the busy one and no longer the
      // worker's.
      QWidget* newer = bridge_->OpenPrompt();
      busyText = CountingText(newer);
      // A single tick, so the question cannot have closed by counting down.
      Ticks(older, 1);
      olderClosed = older.isNull() || !older->isVisible();
      // The worker has its answer while the busy prompt is still open.
      answeredMeanwhile = QTest::qWaitFor(
          [&] { return worker.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
      // Taken only when ready: get would otherwise block the window thread that the worker is
      // waiting for.
      if (answeredMeanwhile) olderAnswer = worker.get();
      // Closes the busy prompt last, which lets the PromptBusy call below return.
      QTest::mouseClick(ButtonOf(newer, "okButton"), Qt::LeftButton);
    });
    QVERIFY(bridge_->PromptBusy(stop_));
    // Skipped if the timer already took the value, since the future is empty after that.
    if (!answeredMeanwhile) olderAnswer = Answer(worker);
    QCOMPARE(busyText, QStringLiteral("OK [14]"));
    QVERIFY(olderClosed);
    QVERIFY(answeredMeanwhile);
    QCOMPARE(olderAnswer, false);
  }

  // Mask 4 has one bit set and gives one line, pushed down by two leading newlines. Mask 3 has two
  // bits set and gives two lines that start at the top.
  void SizeMismatchPushesShortTextsDown_data() {
    QTest::addColumn<std::uint32_t>("mask");
    QTest::addColumn<QString>("shown");
    QTest::newRow("P26 missing") << std::uint32_t{4} << "\n\nP26 memory not present in chip!\n\nContinue? ";
    QTest::newRow("both sizes") << std::uint32_t{3}
                                << "Code memory in chip less than code memory in file!\n"
                                   "Char memory in chip less than char memory in file!\n\nContinue? ";
  }
  void SizeMismatchPushesShortTextsDown() {
    QFETCH(std::uint32_t, mask);
    QFETCH(QString, shown);
    QString text;
    int templateId = 0;
    Ask(
        Asked::kSizeMismatch,
        [&](QWidget* prompt) {
          text = prompt->findChild<QLabel*>(QStringLiteral("textLabel"))->text();
          templateId = qobject_cast<PromptDialog*>(prompt)->TemplateId();
          // The answer is not looked at, but the prompt must be closed or Ask would wait until its
          // time-out.
          Act(prompt, Act::kClickNo);
        },
        mask);
    QCOMPARE(text, shown);
    QCOMPARE(templateId, 3002);
  }

  // The typed name is expected to be kept on every row, so CANCEL and Esc refuse the write but not
  // the edit.
  void DumpFileAnswersAndTakesTheField_data() {
    QTest::addColumn<::Act>("act");
    QTest::addColumn<bool>("expected");
    QTest::newRow("WRITE") << Act::kClickYes << true;
    QTest::newRow("CANCEL") << Act::kClickNo << false;
    QTest::newRow("Esc") << Act::kEscape << false;
    QTest::newRow("Return") << Act::kReturn << false;
  }
  void DumpFileAnswersAndTakesTheField() {
    QFETCH(::Act, act);
    QFETCH(bool, expected);
    // This form names its buttons writeButton and cancelButton, so the general Act cannot click
    // them.
    const auto edit = [&](QWidget* prompt) {
      auto* field = prompt->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      // The field opens with the stored name, and typing without clearing would add to it.
      field->clear();
      QTest::keyClicks(field, QStringLiteral("first.bin"));
      if (act == Act::kClickYes) {
        QTest::mouseClick(ButtonOf(prompt, "writeButton"), Qt::LeftButton);
      } else if (act == Act::kClickNo) {
        QTest::mouseClick(ButtonOf(prompt, "cancelButton"), Qt::LeftButton);
      } else if (act == Act::kReturn) {
        // Return answers nothing: a WRITE or CANCEL is asked for.
        QTest::keyClick(field, Qt::Key_Return);
        if (!prompt->isVisible()) return;
        QTest::keyClick(prompt, Qt::Key_Escape);
      } else {
        QTest::keyClick(prompt, Qt::Key_Escape);
      }
    };
    QCOMPARE(Ask(Asked::kDumpFile, edit), expected);
    QCOMPARE(dumpFileName_, std::filesystem::path("first.bin"));
  }

  void DumpFileShowsTheNameChosenBefore() {
    QString shownFirst, shownSecond, browseText;
    bool browseIcon = false;
    QVERIFY(Ask(Asked::kDumpFile, [&](QWidget* prompt) {
      auto* field = prompt->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      shownFirst = field->text();
      // Its browse button reads "..." beside its picture, as the main window's does.
      browseText = ButtonOf(prompt, "browseButton")->text();
      browseIcon = !ButtonOf(prompt, "browseButton")->icon().isNull();
      field->setText(QStringLiteral("chosen.bin"));
      QTest::mouseClick(ButtonOf(prompt, "writeButton"), Qt::LeftButton);
    }));
    QVERIFY(!Ask(Asked::kDumpFile, [&](QWidget* prompt) {
      shownSecond = prompt->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
      QTest::mouseClick(ButtonOf(prompt, "cancelButton"), Qt::LeftButton);
    }));
    QCOMPARE(shownFirst, QStringLiteral("image.bin"));
    QCOMPARE(browseText, QStringLiteral("..."));
    QVERIFY(browseIcon);
    QCOMPARE(shownSecond, QStringLiteral("chosen.bin"));
    QCOMPARE(dumpFileName_, std::filesystem::path("chosen.bin"));
  }

  void DumpFileRefusesANameTooLongToKeep() {
    // The slash and kMaxDumpFileName letters make a path one character over the limit.
    const QString tooLong = QStringLiteral("/") + QString(kMaxDumpFileName, QLatin1Char('n'));
    bool openAfterWrite = false;
    QVERIFY(!Ask(Asked::kDumpFile, [&](QWidget* prompt) {
      prompt->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(tooLong);
      QTest::mouseClick(ButtonOf(prompt, "writeButton"), Qt::LeftButton);
      openAfterWrite = prompt->isVisible();
      // The overlong text is still in the field here. Unlike a name that fits, it is not stored on
      // CANCEL, so image.bin stays.
      QTest::mouseClick(ButtonOf(prompt, "cancelButton"), Qt::LeftButton);
    }));
    QVERIFY(openAfterWrite);
    QCOMPARE(dumpFileName_, std::filesystem::path("image.bin"));
  }

  void DumpFileBrowsesForAFileToWrite() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString chosen = QDir::toNativeSeparators(folder.filePath(QStringLiteral("new dump.bin")));
    // The old name lies in the same folder, so the browse dialog can be checked for both its start
    // folder and its start name.
    dumpFileName_ = QStringToPath(folder.filePath(QStringLiteral("old.bin")));
    QString title, startFolder, startName;
    QStringList filters;
    bool anyFile = false;
    QVERIFY(Ask(Asked::kDumpFile, [&](QWidget* prompt) {
      // Queued before the click on browse, because that click does not return until the browse
      // dialog closes.
      QTimer::singleShot(0, prompt, [&, prompt] {
        QFileDialog* browse = qobject_cast<DumpFilePrompt*>(prompt)->BrowseDialog();
        if (browse == nullptr) return;
        title = browse->windowTitle();
        filters = browse->nameFilters();
        anyFile = browse->fileMode() == QFileDialog::AnyFile;
        startFolder = browse->directory().absolutePath();
        startName = browse->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        browse->selectFile(chosen);
        // QFileDialog makes accept protected while QDialog has it public. The call is virtual, so
        // the file dialog's own accept still runs.
        static_cast<QDialog*>(browse)->accept();
      });
      QTest::mouseClick(ButtonOf(prompt, "browseButton"), Qt::LeftButton);
      QTest::mouseClick(ButtonOf(prompt, "writeButton"), Qt::LeftButton);
    }));
    QCOMPARE(title, QStringLiteral("Open BIN-file..."));
    QCOMPARE(filters, DialogFilters(Text<9004>()));
    QVERIFY(anyFile);
    QCOMPARE(startFolder, QDir(folder.path()).absolutePath());
    QCOMPARE(startName, QStringLiteral("old.bin"));
    QCOMPARE(dumpFileName_, QStringToPath(chosen));
  }

  void DumpFileClosesItsBrowseDialogOnAStop() {
    bool browseOpen = false;
    QVERIFY(!Ask(Asked::kDumpFile, [&](QWidget* prompt) {
      // Runs inside the browse dialog's loop. The stop and one tick must close both dialogs, or
      // the click below would not return.
      QTimer::singleShot(0, prompt, [&, prompt] {
        browseOpen = qobject_cast<DumpFilePrompt*>(prompt)->BrowseDialog() != nullptr;
        stop_ = true;
        Ticks(prompt, 1);
      });
      QTest::mouseClick(ButtonOf(prompt, "browseButton"), Qt::LeftButton);
    }));
    QVERIFY(browseOpen);
  }

  void LaysOutInsideTheFormAndCentres_data() {
    QTest::addColumn<Asked>("asked");
    QTest::addColumn<int>("templateId");
    QTest::addColumn<QSize>("formUnits");
    QTest::addColumn<int>("pictureId");
    QTest::addColumn<QRect>("ownerRect");
    const QRect middle(200, 150, 400, 300);
    QTest::newRow("3000") << Asked::kNoChip << 3000 << QSize(209, 88) << 5221 << middle;
    QTest::newRow("3000 many chips") << Asked::kManyChips << 3000 << QSize(209, 88) << 5221 << middle;
    QTest::newRow("3000 busy") << Asked::kBusy << 3000 << QSize(209, 88) << 5223 << middle;
    QTest::newRow("3001") << Asked::kOverwrite << 3001 << QSize(209, 88) << 5222 << middle;
    QTest::newRow("3001 bad signature") << Asked::kBadSignature << 3001 << QSize(209, 88) << 5222 << middle;
    QTest::newRow("3002") << Asked::kSizeMismatch << 3002 << QSize(371, 99) << 5222 << middle;
    QTest::newRow("10020") << Asked::kDumpFile << 10020 << QSize(368, 89) << 5222 << middle;
    // With its corner at (-350, -250) and a size of 400 by 300, the owner reaches only to about
    // (50, 50), so plain centring would put the form partly off a screen that starts at (0, 0).
    QTest::newRow("owner off the top left")
        << Asked::kOverwrite << 3001 << QSize(209, 88) << 5222 << QRect(-350, -250, 400, 300);
  }
  void LaysOutInsideTheFormAndCentres() {
    QFETCH(Asked, asked);
    QFETCH(int, templateId);
    QFETCH(QSize, formUnits);
    QFETCH(int, pictureId);
    QFETCH(QRect, ownerRect);
    owner_->setGeometry(ownerRect);
    // Lets the owner's move take effect before the prompt is placed over it.
    QCoreApplication::processEvents();
    Ask(asked, [&](QWidget* prompt) {
      CheckForm(prompt, templateId, formUnits, pictureId);
      Act(prompt, Act::kEscape);
    });
  }
};

// Supplies a main with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(PromptsTest)
#include "prompts_test.moc"
