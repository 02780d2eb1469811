// The unknown chip in the desktop program, over the simulated programmer
// with signature words no record holds: what the log says, the Setup menu's
// "Add this chip to my table..." and its dialog, and the history window.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <functional>

#include "core/text_table.h"
#include "modal_driver.h"
#include "ui/form_table.h"
#include "ui/history_window.h"
#include "ui/qt_text.h"
#include "window_fixture.h"

using namespace korvane;
using namespace korvane::ui;
using korvane::test::WindowFixture;

namespace {

// Drives the desktop program's window through a simulated chip whose signature words match no
// record, and checks what Sign, the add-chip item, its dialog and the history window make of it.
// The helpers carry the common path: SignAndWait runs a scan, InAddChipDialog opens the dialog on
// that scan's result, and TableText reads back what the dialog wrote. Each test builds its own
// WindowFixture and waits for it to be online before clicking. A scan has to come before the
// dialog, because the item is disabled until one has found an unknown chip.
constexpr const char* kUnknownUoc3 = "family=uoc3,words=0x1234/0x5678/0x9ABC/0xDEF0";
constexpr const char* kUnknownUoc = "family=uoc,words=0x123/0x456/0x789/0";

QAction* AddChipItem(WindowFixture& fixture) { return fixture.Window().Action(control::kAddChip); }

// Waits for busy before idle, because the window is still idle right after the click and a lone
// WaitIdle could pass before the command has begun. It suits only commands that raise no prompt.
bool SignAndWait(WindowFixture& fixture) {
  fixture.Click(control::kSign);
  return fixture.WaitBusy() && fixture.WaitIdle();
}

// Opened without the Text flag, so CR LF line ends reach the comparison as written. A file that
// cannot be opened gives an empty string, which fails a comparison with any record line.
QString TableText(const WindowFixture& fixture) {
  QFile file(PathToQString(fixture.UserTable()));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromLatin1(file.readAll());
}

// Opens the dialog from the menu; step sees it while it is up.
void InAddChipDialog(WindowFixture& fixture, const std::function<void(QWidget*)>& step) {
  // Registered before the trigger because the dialog runs inside trigger(): callers read what the
  // step stored as soon as this function returns. A failed QVERIFY in the step leaves only the
  // step, so the calling test still goes on from here.
  testing::WhenModal(step);
  AddChipItem(fixture)->trigger();
}

// Looks the widget up by object name and type, at any depth. Callers dereference the result
// directly, so the dialog's object names and widget classes are something these tests depend on.
template <typename W>
W* Child(QWidget* dialog, const char* name) {
  return dialog == nullptr ? nullptr : dialog->findChild<W*>(QString::fromLatin1(name));
}

}  // namespace

class ChipTableWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void TheLogTellsAnEmptySocketFromAnUnknownChip() {
    {
      // The inner block destroys this fixture before the second one is built.
      WindowFixture fixture(kUnknownUoc3);
      QVERIFY(fixture.WaitOnline());
      QVERIFY(SignAndWait(fixture));
      // The end of the scan and the notes are matched as one string, which pins their order and
      // lets nothing slip in between. The words of kUnknownUoc3 appear twice, in hex and as the
      // decimals a record holds: 0x9ABC is 39612.
      const QString log = fixture.Log();
      // The scan's own lines first, as they always were, then the notes.
      QVERIFY2(
          log.contains(QStringLiteral("No match found.\r\n\r\nOperation complete.\r\n\r\n") + QText<23511>() +
                       QStringLiteral("  UOC-III / Painter-3 / Painter-5 / LOC-I / LOC-II: GPF0=0x1234, "
                                      "GPF1=0x5678, GPF2=0x9ABC, GPF3=0xDEF0 (as record fields: "
                                      "4660;22136;39612;57072)\r\n") +
                       QText<23512>()),
          qPrintable(log));
    }
    WindowFixture fixture("family=uoc3,faults=emptysocket");
    QVERIFY(fixture.WaitOnline());
    // SignAndWait would not do here: this scan raises a prompt, and the command goes idle only
    // once that is answered.
    fixture.Click(control::kSign);
    PromptDialog* prompt = fixture.WaitPrompt();
    QVERIFY(prompt != nullptr);
    prompt->done(0);
    QVERIFY(fixture.WaitIdle());
    QVERIFY2(fixture.Log().endsWith(QStringLiteral("Operation complete.\r\n\r\n") + QText<23510>()),
             qPrintable(fixture.Log()));
    // An empty socket gave no words to put in a record, so the item stays off.
    QVERIFY(!AddChipItem(fixture)->isEnabled());
  }

  void TheAddItemFollowsTheLastScanAndWaitsForTheCommandToEnd() {
    {
      // A chip the table knows leaves nothing to add.
      WindowFixture known("family=uoc3");
      QVERIFY(known.WaitOnline());
      QVERIFY(SignAndWait(known));
      QVERIFY2(!AddChipItem(known)->isEnabled(), "after a known chip");
    }
    WindowFixture fixture(kUnknownUoc3);
    QVERIFY(fixture.WaitOnline());
    QVERIFY2(!AddChipItem(fixture)->isEnabled(), "before any scan");
    QVERIFY(SignAndWait(fixture));
    QVERIFY2(AddChipItem(fixture)->isEnabled(), "after an unknown chip");

    // While a command runs the item waits, whatever the last scan found.
    fixture.TestClock().SetSleepUs(3000);
    fixture.Click(control::kSign);
    // The earlier scan left the item enabled, so this sees it held back by the running command
    // alone. The longer sleep set above keeps the command busy long enough for the poll to catch
    // it.
    QTRY_VERIFY_WITH_TIMEOUT(!AddChipItem(fixture)->isEnabled(), 5000);
    QVERIFY(fixture.WaitIdle());
    fixture.TestClock().SetSleepUs(200);
    QVERIFY(AddChipItem(fixture)->isEnabled());

    // Autoset ahead of a Read counts as a scan too; its prompt is answered.
    fixture.UseFile(fixture.Path(QStringLiteral("dump.bin")), true);
    fixture.Click(control::kRead);
    PromptDialog* prompt = fixture.WaitPrompt();
    QVERIFY(prompt != nullptr);
    prompt->done(0);
    QVERIFY(fixture.WaitIdle());
    QVERIFY2(AddChipItem(fixture)->isEnabled(), qPrintable(fixture.Log()));
  }

  void ARecordAddedInTheDialogNamesTheChipAtTheNextSign() {
    WindowFixture fixture(kUnknownUoc3);
    QVERIFY(fixture.WaitOnline());
    QVERIFY(SignAndWait(fixture));
    // Kept outside the step, since the dialog's widgets are gone by the time the line is compared.
    QString shownLine;
    InAddChipDialog(fixture, [&](QWidget* dialog) {
      QVERIFY(dialog != nullptr);
      QCOMPARE(dialog->objectName(), QStringLiteral("addChipDialog"));
      // One group answered: its family, and the window's defaults for it.
      auto* family = Child<QComboBox>(dialog, "family");
      QCOMPARE(family->count(), 1);
      QVERIFY(!family->isEnabled());
      QCOMPARE(Child<QComboBox>(dialog, "codeSize")->currentText(), QStringLiteral("256Kb"));
      Child<QLineEdit>(dialog, "name")->setText(QStringLiteral("MY-UOC3"));
      // Read after the name is set, because the line follows the fields, and before the click that
      // closes the dialog.
      shownLine = Child<QLineEdit>(dialog, "recordLine")->text();
      Child<QPushButton>(dialog, "add")->click();
    });
    // 262144 is 256 * 1024, the size codeSize shows as 256Kb. The four numbers from 4660 to 57072
    // are the scanned words in order.
    QCOMPARE(shownLine,
             QStringLiteral("\"MY-UOC3\";\"TDA11XXX\";6;262144;262144;16384;10;1;4660;22136;39612;57072;10"));
    // The line as shown is the line written.
    QCOMPARE(TableText(fixture), shownLine + QStringLiteral("\r\n"));
    QVERIFY2(fixture.Log().endsWith(ToQString(FormatText<23538>(
                 std::string("MY-UOC3"), fixture.UserTable().string(), shownLine.toStdString()))),
             qPrintable(fixture.Log()));
    // Adding the record uses up the scan's result: the item goes off without a new Sign.
    QVERIFY(!AddChipItem(fixture)->isEnabled());

    // The same window signs again, so the new record has to take effect without a restart.
    QVERIFY(SignAndWait(fixture));
    QVERIFY2(fixture.Log().contains(QStringLiteral("Possible chip type:\r\nMY-UOC3,")),
             qPrintable(fixture.Log()));
    QVERIFY(!AddChipItem(fixture)->isEnabled());
  }

  void TheUocGroupOffersItsThreeFamiliesAndEachRefusalIsShown() {
    WindowFixture fixture(kUnknownUoc);
    QVERIFY(fixture.WaitOnline());
    QVERIFY(SignAndWait(fixture));
    InAddChipDialog(fixture, [&](QWidget* dialog) {
      QVERIFY(dialog != nullptr);
      auto* family = Child<QComboBox>(dialog, "family");
      QCOMPARE(family->count(), 3);
      QVERIFY(family->isEnabled());
      auto* name = Child<QLineEdit>(dialog, "name");
      auto* add = Child<QPushButton>(dialog, "add");
      auto* refusal = Child<QLabel>(dialog, "refusal");
      struct Refused {
        QString name;
        QString says;
      };
      // An empty name, one with the quote that delimits fields, and one of 64 characters share a
      // single refusal; a name already taken has its own.
      const Refused cases[] = {
          {QString(), QText<23531>()},
          {QStringLiteral("A\"B"), QText<23531>()},
          {QString(64, QLatin1Char('N')), QText<23531>()},
          // Held by the built-in table, in any case.
          {QStringLiteral("om8363h/n3/4"), ToQString(FormatText<23532>(std::string("om8363h/n3/4")))},
      };
      // All cases go through one open dialog, so each refusal must leave it up and replace the
      // text of the one before.
      for (const Refused& c : cases) {
        name->setText(c.name);
        add->click();
        QVERIFY2(dialog->isVisible(), qPrintable(c.name));
        QCOMPARE(refusal->text(), c.says);
      }
      // Painter-II: its own defaults, and a series of its own in the line.
      family->setCurrentIndex(2);
      name->setText(QStringLiteral("MY-P2"));
      QVERIFY2(Child<QLineEdit>(dialog, "recordLine")
                   ->text()
                   .startsWith(QStringLiteral("\"MY-P2\";\"SAA56XX\";4;")),
               qPrintable(Child<QLineEdit>(dialog, "recordLine")->text()));
      // Cancel writes nothing.
      Child<QPushButton>(dialog, "cancel")->click();
    });
    // Covers the refused names as well as Cancel: none of them may even create the file.
    QVERIFY(!std::filesystem::exists(fixture.UserTable()));
    QVERIFY(AddChipItem(fixture)->isEnabled());

    // A table that cannot be written: the reason, and the dialog stays.
    std::filesystem::create_directories(fixture.UserTable());
    // A folder now stands at the table's path, so opening it for writing fails whatever rights the
    // test runs with. The item still works from the earlier scan, as Cancel did not use it up.
    InAddChipDialog(fixture, [&](QWidget* dialog) {
      QVERIFY(dialog != nullptr);
      Child<QLineEdit>(dialog, "name")->setText(QStringLiteral("MY-UOC"));
      Child<QPushButton>(dialog, "add")->click();
      QVERIFY(dialog->isVisible());
      QVERIFY2(Child<QLabel>(dialog, "refusal")->text().startsWith(PathToQString(fixture.UserTable())),
               qPrintable(Child<QLabel>(dialog, "refusal")->text()));
    });
  }

  void TheHistoryWindowListsACommandJustRunNewestFirst() {
    WindowFixture fixture("family=uoc3");
    QVERIFY(fixture.WaitOnline());
    const std::filesystem::path history = HistoryFilePath();
    std::filesystem::create_directories(history.parent_path());
    {
      QFile file(PathToQString(history));
      QVERIFY(file.open(QIODevice::WriteOnly));
      // Two lines, oldest first: a full record, then one that does not parse. The unreadable line
      // still gets a row, and being last in the file it lands in row 0, with the record in row 1.
      // The file column shows only the base name, old.bin for /x/old.bin.
      file.write(
          "{\"time\":\"2026-01-01T10:00:00+00:00\",\"program\":\"korvane-cli\",\"programmer\":\"00000007\","
          "\"command\":\"read\",\"chip\":\"uoc\",\"records\":[],\"file\":{\"name\":\"/x/old.bin\",\"size\":1,"
          "\"sha256\":null},\"written\":[],\"outcome\":\"completed\",\"mismatches\":{\"code\":0,\"char\":0,"
          "\"p26\":0},\"durationMs\":5}\n"
          "not a line of ours\n");
    }
    fixture.Window().Action(control::kHistory)->trigger();
    HistoryWindow* window = fixture.Session().OpenHistory();
    QVERIFY(window != nullptr && window->isVisible());
    QTableWidget* table = window->Table();
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 0)->text(), QText<23547>());
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("read"));
    QCOMPARE(table->item(1, 3)->text(), QStringLiteral("old.bin"));
    QCOMPARE(table->item(1, 5)->text(), QStringLiteral("00000007"));
    QVERIFY(table->editTriggers() == QAbstractItemView::NoEditTriggers);

    // The window stays open and shows the Sign just run at the top.
    QVERIFY(SignAndWait(fixture));
    // Polled, since the open window may pick up the new entry a little after the command goes
    // idle. The earlier rows stay, so two become three.
    QTRY_COMPARE(table->rowCount(), 3);
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("sign"));
    QCOMPARE(table->item(0, 2)->text(), QStringLiteral("uoc3 (UOC3_128k)"));
    QCOMPARE(table->item(0, 4)->text(), QStringLiteral("completed"));
    QCOMPARE(table->item(0, 5)->text(), ToQString(fixture.Session().Link().serial));
  }
};

// Widgets need the full QApplication this macro creates. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(ChipTableWindowTest)
#include "chip_table_window_test.moc"
