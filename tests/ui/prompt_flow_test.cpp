// The window's prompts in the middle of real commands: a Write answered as
// an operator answers it, writing disabled saving the dump instead, a Read
// over an existing file, and closing the window while a command runs.
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <vector>

#include "core/text_table.h"
#include "ui/form_table.h"
#include "ui/prompts/prompt_templates.h"
#include "ui/qt_text.h"
#include "window_fixture.h"

using namespace korvane;
using namespace korvane::ui;
using korvane::test::WindowFixture;

namespace {

// CodePattern, ChipCode and the expected bytes share this length, so it has to change together
// with the preset the tests pick.
constexpr std::size_t kWritten = 0x8000;  // the " 32Kb" preset

// The ways a prompt can end here. kCountdown gives no answer and lets the time run out.
enum class Answer { kYes, kNo, kCountdown, kEscape };

// The buttons and Esc get real input events, while the countdown is ticked by hand so that no test
// has to wait for it. The limit of 60 ticks keeps a prompt that never closes from hanging the
// test.
void Give(PromptDialog* prompt, Answer answer) {
  switch (answer) {
    case Answer::kYes:
      QTest::mouseClick(prompt->Button(kYesButtonId), Qt::LeftButton);
      break;
    case Answer::kNo:
      QTest::mouseClick(prompt->Button(kNoButtonId), Qt::LeftButton);
      break;
    case Answer::kCountdown:
      for (int i = 0; i < 60 && !prompt->Closed(); ++i) prompt->Tick();
      break;
    case Answer::kEscape:
      QTest::keyClick(prompt, Qt::Key_Escape);
      break;
  }
}

// Replaces the first kWritten bytes and keeps the rest of the image, which must be at least that
// long. The low byte of i * 7 repeats every 256 bytes; the second term adds one per 512, so byte 0
// is 0 and byte 512 is 1, and a block written to the wrong place is noticed.
std::vector<std::uint8_t> CodePattern(std::vector<std::uint8_t> image) {
  for (std::size_t i = 0; i < kWritten; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
  return image;
}

// Replaces a file that is already there. A short write counts as a failure too.
bool WriteFile(const QString& path, const std::vector<std::uint8_t>& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  return file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) ==
         static_cast<qint64>(bytes.size());
}

// The smallest Read there is, into a file that exists: its question comes
// once the chip has been read.
bool ReadOverAThreeByteFile(WindowFixture& fixture, const QString& path) {
  // The length of 3 is what the callers look at later to tell whether the file was replaced.
  if (!WriteFile(path, {1, 2, 3})) return false;
  fixture.PickPresets(0, QStringLiteral(" 32Kb"));
  fixture.Window().ControlAs<QComboBox>(control::kArea)->setCurrentIndex(1);
  fixture.UseFile(path, true);
  fixture.Click(control::kRead);
  return true;
}

// Reads the simulated chip directly and not through a Read command, so the result does not depend
// on the code under test.
std::vector<std::uint8_t> ChipCode(sim::SimChip& chip) {
  std::vector<std::uint8_t> code(kWritten);
  for (std::size_t i = 0; i < kWritten; ++i)
    code[i] = static_cast<std::uint8_t>(chip.Get(sim::SimMemory::kCode, i));
  return code;
}

}  // namespace

// Needed for the answer column, as addColumn and QFETCH pass the enum through a QVariant.
Q_DECLARE_METATYPE(Answer)

class PromptFlowTest : public QObject {
  Q_OBJECT

 private slots:
  // Only YES may write. A countdown that runs out and Esc both count as NO, down to the same log
  // line.
  void WriteAnsweredAtTheSizeQuestion_data() {
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("written");
    QTest::newRow("YES") << Answer::kYes << true;
    QTest::newRow("NO") << Answer::kNo << false;
    QTest::newRow("countdown") << Answer::kCountdown << false;
    QTest::newRow("Esc") << Answer::kEscape << false;
  }
  void WriteAnsweredAtTheSizeQuestion() {
    QFETCH(Answer, answer);
    QFETCH(bool, written);
    WindowFixture fixture;
    fixture.Session().Prompts().SetTickInterval(0);
    QVERIFY(fixture.WaitOnline());
    sim::SimChip& chip = *fixture.Programmer().Chip();
    const std::vector<std::uint8_t> file = CodePattern(chip.SaveImage());
    // Copied before the command starts, because a refused Write must leave exactly these bytes.
    const std::vector<std::uint8_t> erased = ChipCode(chip);
    const QString path = fixture.Path(QStringLiteral("tv.bin"));
    QVERIFY(WriteFile(path, file));
    // A code preset smaller than the file's code asks before writing.
    fixture.PickPresets(0, QStringLiteral(" 32Kb"));
    fixture.UseFile(path, true);
    fixture.Click(control::kWrite);

    PromptDialog* prompt = fixture.WaitPrompt();
    QVERIFY(prompt != nullptr);
    // Makes sure it is the size question that gets answered and not some other prompt.
    QCOMPARE(prompt->TemplateId(), 3002);
    // The count stands on the NO button, which is also the answer taken when it runs out.
    QCOMPARE(prompt->Button(kNoButtonId)->text(), QStringLiteral("NO [59]"));
    Give(prompt, answer);
    // The command goes on after the answer, so the log and the chip are read only once it has
    // ended.
    QVERIFY(fixture.WaitIdle());
    const QString log = fixture.Log();
    QVERIFY2(log.contains(written ? QText<9201>() : QText<9202>()), qPrintable(log));
    // The preset limits the Write, so just the first 0x8000 bytes of the longer file are expected.
    const std::vector<std::uint8_t> expected(file.begin(), file.begin() + kWritten);
    QCOMPARE(ChipCode(chip), written ? expected : erased);
  }

  // With writing disabled, the Write button leads to a prompt for a dump file name. The test
  // changes the name, lets the dump be saved, and then searches the trace for packets that must
  // not have been sent.
  void WritingDisabledSavesTheDumpThroughTheDumpPrompt() {
    WindowFixture fixture;
    fixture.Session().Prompts().SetTickInterval(0);
    QVERIFY(fixture.WaitOnline());
    sim::SimChip& chip = *fixture.Programmer().Chip();
    const std::vector<std::uint8_t> file = chip.SaveImage();
    const QString path = fixture.Path(QStringLiteral("tv.bin"));
    QVERIFY(WriteFile(path, file));
    fixture.UseFile(path, true);
    fixture.Window().Action(control::kWriteDisabled)->trigger();
    fixture.Click(control::kWrite);

    PromptDialog* prompt = fixture.WaitPrompt();
    QVERIFY(prompt != nullptr);
    QCOMPARE(prompt->TemplateId(), 10020);
    auto* field = prompt->findChild<QLineEdit*>();
    QVERIFY(field != nullptr);
    QCOMPARE(field->text(), QStringLiteral("image.bin"));
    // A full path from the fixture replaces the suggested bare name, which would otherwise be
    // resolved against the working directory.
    const QString saved = fixture.Path(QStringLiteral("saved.bin"));
    field->setText(saved);
    QTest::mouseClick(prompt->Button(kWriteButtonId), Qt::LeftButton);
    QVERIFY(fixture.WaitIdle());
    QFile result(saved);
    QVERIFY2(result.open(QIODevice::ReadOnly), qPrintable(fixture.Log()));
    QCOMPARE(static_cast<std::size_t>(result.size()), file.size());
    const auto trace = fixture.Programmer().Trace();
    for (const sim::TraceEntry& entry : trace) {
      // Empty packets are let through first, since looking at their first byte would read past the
      // end. No other packet may start with 0x83 or 0x84.
      QVERIFY(entry.packet.empty() || (entry.packet[0] != 0x83 && entry.packet[0] != 0x84));
    }
    // The name chosen stays for the next time.
    QCOMPARE(fixture.Session().Context().dumpFileName, QStringToPath(saved));
  }

  // Without an answer the existing file is kept, so only YES replaces it.
  void ReadOverAnExistingFileAsksFirst_data() {
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("YES") << Answer::kYes << true;
    QTest::newRow("countdown") << Answer::kCountdown << false;
  }
  void ReadOverAnExistingFileAsksFirst() {
    QFETCH(Answer, answer);
    QFETCH(bool, replaced);
    WindowFixture fixture;
    fixture.Session().Prompts().SetTickInterval(0);
    QVERIFY(fixture.WaitOnline());
    const QString path = fixture.Path(QStringLiteral("dump.bin"));
    QVERIFY(ReadOverAThreeByteFile(fixture, path));
    PromptDialog* prompt = fixture.WaitPrompt();
    QVERIFY(prompt != nullptr);
    QCOMPARE(prompt->TemplateId(), 3001);
    Give(prompt, answer);
    QVERIFY(fixture.WaitIdle());
    // The file had 3 bytes, and a finished Read leaves a different length.
    QCOMPARE(QFileInfo(path).size() != 3, replaced);
  }

  void CloseWhileBusyShowsTheBusyPromptAndKeepsRunning() {
    WindowFixture fixture(ChipMode::kUoc3);
    // Ticks a little faster than the second, and a Read slow enough to
    // outlast the busy prompt's countdown.
    fixture.Session().Prompts().SetTickInterval(20);
    fixture.TestClock().SetSleepUs(1000);
    QVERIFY(fixture.WaitOnline());
    fixture.PickPresets(4, QStringLiteral("256Kb"));
    fixture.UseFile(fixture.Path(QStringLiteral("dump.bin")), true);
    fixture.Click(control::kRead);
    // The close request has to arrive while the Read is running; with no command running the
    // window would simply close, as it does at the end of this test.
    QVERIFY(fixture.WaitBusy());
    // The busy prompt runs in the close request's own loop: it is looked at
    // from a timer that fires inside that loop.
    int seenTemplate = 0;
    QString seenButton;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
      auto* prompt = qobject_cast<PromptDialog*>(fixture.Session().Prompts().OpenPrompt());
      // Only the first sighting is kept, because the text on the button changes as the countdown
      // goes on.
      if (seenTemplate == 0 && prompt != nullptr && prompt->isVisible()) {
        seenTemplate = prompt->TemplateId();
        seenButton = prompt->Button(kOkButtonId)->text();
      }
    });
    // Looks every 2 ms, much more often than the prompt ticks, so the prompt is caught early in
    // its countdown.
    probe.start(2);
    // Queued and not called directly, because close() does not return while the busy prompt's loop
    // is running. This way it runs from the event processing of the wait below.
    QTimer::singleShot(0, &fixture.Window(), [&] { fixture.Window().close(); });
    QTRY_VERIFY(seenTemplate != 0);
    probe.stop();
    QCOMPARE(seenTemplate, 3000);
    // Only the first digit is compared, as a tick or more may have passed before the probe looked.
    QVERIFY2(seenButton.startsWith(QStringLiteral("OK [1")), qPrintable(seenButton));
    // Nobody presses OK: the prompt has to go away when its own countdown ends.
    QTRY_VERIFY(fixture.Session().Prompts().OpenPrompt() == nullptr);
    // The Read must still be pending after the prompt has gone, which shows that the close request
    // did not cancel it.
    QVERIFY(fixture.Session().Shared().pendingCommand.load() != 0);
    QVERIFY(fixture.Window().isVisible());
    // The slowed clock makes this Read long, hence the higher limit.
    QVERIFY(fixture.WaitIdle(60000));
    QVERIFY(fixture.Log().contains(QText<10046>()));
    // Now idle, the close goes through.
    fixture.TestClock().SetSleepUs(200);
    QVERIFY(fixture.Window().close());
    // The worker must have stopped by the time close() returns, not some time later.
    QVERIFY(!fixture.Session().Cycle().WorkerRunning());
  }

  void CloseDuringAWorkerPromptWithdrawsIt() {
    WindowFixture fixture;
    // The ticks have to run by themselves here, since the question is withdrawn on a tick and the
    // test does not call Tick().
    fixture.Session().Prompts().SetTickInterval(20);
    QVERIFY(fixture.WaitOnline());
    const QString path = fixture.Path(QStringLiteral("dump.bin"));
    QVERIFY(ReadOverAThreeByteFile(fixture, path));
    // The prompt may be deleted while the waits below process events. QPointer then becomes null,
    // where a plain pointer would dangle.
    const QPointer<PromptDialog> question = fixture.WaitPrompt();
    QVERIFY(question != nullptr);
    QCOMPARE(question->TemplateId(), 3001);
    QTimer::singleShot(0, &fixture.Window(), [&] { fixture.Window().close(); });
    // The busy prompt opens; the worker's question closes at its next tick
    // with NO, and the file stays as it was.
    QTRY_VERIFY(question.isNull() || question->Closed());
    // The window was asked to close only once, so it has to go by itself after the question is
    // withdrawn and the command has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.Window().isVisible(), 10000);
    QCOMPARE(QFileInfo(path).size(), 3);
  }
};

// The application object comes first, because the test slots create widgets. The exit code is the
// number of failed tests.
int main(int argc, char** argv) {
  QApplication application(argc, argv);
  PromptFlowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "prompt_flow_test.moc"
