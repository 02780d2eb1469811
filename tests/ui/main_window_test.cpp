// The main window as the operator meets it, over the simulated programmer:
// start-up online and offline, commands from buttons and accelerators, the
// preset lists' rules, the extension change, and the console's log rule.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "core/text_table.h"
#include "host/programmer_lock.h"
#include "settings/chip_presets.h"
#include "ui/console_bridge.h"
#include "ui/form_table.h"
#include "ui/log_view.h"
#include "ui/preset_bridge.h"
#include "ui/qt_text.h"
#include "window_fixture.h"

using namespace korvane;
using namespace korvane::ui;
using korvane::test::WindowFixture;

namespace {

// The entries in list order, with their leading blanks, so a comparison checks order and padding
// too.
QStringList Entries(QComboBox* list) {
  QStringList entries;
  for (int i = 0; i < list->count(); ++i) entries << list->itemText(i);
  return entries;
}

// The controls that are disabled offline and come alive with the programmer. ERASE is not among
// them because it also depends on the chip type and is checked apart.
const int kCommandControls[] = {control::kSign,   control::kRead,     control::kBlank,    control::kWrite,
                                control::kVerify, control::kFileInfo, control::kChipType, control::kFileName};

// On the box itself: the control is wider than its text, and a click beside
// the text does not toggle it.
void ClickBox(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

}  // namespace

// Each test that needs a window builds its own fixture, so no settings, files or programmer state
// pass from one to the next. Changes that arrive in their own time are awaited with the QTRY
// macros or the fixture's Wait calls, not compared at once.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void StartsOfflineWithTheControlsDisabled() {
    // The second argument false starts the fixture with the programmer unplugged.
    WindowFixture fixture(ChipMode::kUoc, false);
    QVERIFY(fixture.Log().startsWith(QText<10034>()));
    QCOMPARE(fixture.StatusText(), QText<10029>());
    QCOMPARE(fixture.Session().Console().ShownStateIcon(), 5101);
    for (const int id : kCommandControls)
      QVERIFY2(!fixture.Window().Control(id)->isEnabled(), qPrintable(QString::number(id)));
    QVERIFY(!fixture.Window().Action(control::kSign)->isEnabled());
    QVERIFY(fixture.Window().Action(control::kAbout)->isEnabled());
    QVERIFY(fixture.Window().Action(control::kExit)->isEnabled());

    // Plugged in later, the programmer is found and the window comes alive.
    fixture.Programmer().Plug();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.StatusText(), QText<10028>(), 10000);
    // Status text, controls and icon need not change at the same instant, so each is awaited on
    // its own.
    QTRY_VERIFY(fixture.Window().Control(control::kSign)->isEnabled());
    QTRY_COMPARE(fixture.Session().Console().ShownStateIcon(), 5103);
  }

  void AProgrammerAnotherProcessDrivesIsLeftAlone() {
    WindowFixture fixture(ChipMode::kUoc, false);
    // korvane-cli holds it: the window must not open it when it appears.
    ProgrammerLock cli;
    // The lock is taken before the programmer is plugged in; the other way round the window could
    // get there first.
    QCOMPARE(cli.Acquire("00000001", fixture.LockFolder()), LockStatus::kOk);
    fixture.Programmer().Plug();
    QTRY_VERIFY_WITH_TIMEOUT(fixture.Log().contains(QStringLiteral("is in use by another program")), 10000);
    // Time for the window to try again: the message must appear once, not once per try.
    QTest::qWait(300);
    QCOMPARE(fixture.Log().count(QStringLiteral("is in use by another program")), 1);
    QCOMPARE(fixture.StatusText(), QText<10029>());
    QVERIFY(!fixture.Window().Control(control::kSign)->isEnabled());
    // Let go, and the window takes it.
    cli.Release();
    QVERIFY(fixture.WaitOnline());
    ProgrammerLock again;
    // A further lock on the same programmer is refused, which shows that the window now holds the
    // lock itself and has not merely opened the device.
    QCOMPARE(again.Acquire("00000001", fixture.LockFolder()), LockStatus::kBusy);
  }

  void StartsOnlineReady() {
    WindowFixture fixture;
    QTRY_COMPARE(fixture.StatusText(), QText<10028>());
    for (const int id : kCommandControls) QVERIFY(fixture.Window().Control(id)->isEnabled());
    // ERASE is for UOC-III / UOC-V alone.
    QVERIFY(!fixture.Window().Control(control::kErase)->isEnabled());
    // Awaited, because the status bar's text may come after the controls are enabled.
    QTRY_VERIFY(
        fixture.Window().StatusBarText()->text().startsWith(QStringLiteral("UOC programmer online.")));
    QCOMPARE(fixture.Window().windowTitle(), QText<10026>());
  }

  void SignFromTheAcceleratorAndNothingElseWhileItRuns() {
    WindowFixture fixture;
    QVERIFY(fixture.WaitOnline());
    fixture.Shortcut(Qt::CTRL | Qt::Key_S);
    // Seen busy before the next lines, so that both refusals are tested against a running command
    // and not against one still to start.
    QVERIFY(fixture.WaitBusy());
    // While it runs, READ and Ctrl+R post nothing.
    QVERIFY(!fixture.Session().Cycle().PostCommand(OperatorCommand::kRead));
    fixture.Shortcut(Qt::CTRL | Qt::Key_R);
    QVERIFY(fixture.WaitIdle());
    const QString log = fixture.Log();
    // The log must open with the Sign header and hold no Read header: the shortcut pressed
    // meanwhile was neither run nor kept for later.
    QVERIFY2(log.startsWith(QText<10061>()), qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("Possible chip type:")));
    QVERIFY(!log.contains(QStringLiteral("READ CHIP\r\n")));
    QTRY_COMPARE(fixture.Session().Console().ShownStateIcon(), 5103);
  }

  // A UOC-III chip through every command the window offers, each from its
  // button: what Read saved is erased, found blank, written back, verified.
  void EveryCommandRunsThroughTheWindow() {
    WindowFixture fixture(ChipMode::kUoc3);
    QVERIFY(fixture.WaitOnline());
    sim::SimChip& chip = *fixture.Programmer().Chip();
    // A pattern that an erased chip cannot show: address 1 holds 7, which the loop below tells
    // apart from the erased value 0xFF.
    for (std::size_t i = 0; i < 0x8000; ++i) chip.Set(sim::SimMemory::kCode, i, (i * 7) & 0xFF);
    const std::vector<std::uint8_t> before = chip.SaveImage();
    fixture.UseFile(fixture.Path(QStringLiteral("uoc3.bin")), true);
    // One command: its button, the header its log must open with, and whether the chip's code
    // memory must be erased once it has finished.
    struct Step {
      int button;
      QString header;
      bool chipErased;
    };
    // The order carries the test. Read saves the only copy before Erase destroys the contents,
    // Blank needs the erased chip, and Write needs the file from Read to give Verify something to
    // compare.
    const Step steps[] = {
        {control::kSign, QText<10061>(), false},     {control::kRead, QText<10231>(), false},
        {control::kErase, QText<10235>(), true},     {control::kBlank, QText<10233>(), true},
        {control::kWrite, QText<10237>(), false},    {control::kVerify, QText<10239>(), false},
        {control::kFileInfo, QText<10201>(), false},
    };
    for (const Step& step : steps) {
      QVERIFY2(fixture.Window().Control(step.button)->isEnabled(), qPrintable(step.header));
      fixture.Click(step.button);
      // Waiting for busy first is needed: the idle check alone could pass before the command has
      // begun.
      QVERIFY(fixture.WaitBusy());
      QVERIFY(fixture.WaitIdle(60000));
      const QString log = fixture.Log();
      // Every step's log opens with its own header, so nothing from the step before stands above
      // it and the searches below judge this step.
      QVERIFY2(log.startsWith(step.header), qPrintable(log));
      QVERIFY2(!log.contains(QStringLiteral("Error at")) && !log.contains(QText<10244>()), qPrintable(log));
      // File info is exempt from the closing text the other commands must end with.
      QVERIFY2(step.button == control::kFileInfo || log.endsWith(QText<10046>()), qPrintable(log));
      // Address 1 is enough to tell the two states apart: 7 while the pattern is there, 0xFF after
      // Erase and still after Blank, and 7 again once Write has run.
      QCOMPARE(chip.Get(sim::SimMemory::kCode, 1) == 0xFF, step.chipErased);
    }
    // The whole saved image is compared, so memory other than the code area must also come back
    // unchanged.
    QCOMPARE(chip.SaveImage(), before);
  }

  // The window's commands go to the history the CLI keeps, as the CLI's do.
  void ACommandRunThroughTheWindowWritesAHistoryLine() {
    WindowFixture fixture;
    QVERIFY(fixture.WaitOnline());
    const QString dump = fixture.Path(QStringLiteral("dump.bin"));
    // The file is named before the commands run: Read saves to it, File info then reads it, and
    // the history line must carry this full path.
    fixture.UseFile(dump, true);
    for (const int button : {control::kRead, control::kFileInfo}) {
      fixture.Click(button);
      QVERIFY(fixture.WaitBusy());
      QVERIFY(fixture.WaitIdle(60000));
    }
    QFile history(fixture.Path(QStringLiteral("state/korvane/history.jsonl")));
    QVERIFY(history.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = history.readAll().split('\n');
    QCOMPARE(lines.size(), 2);  // one line and the empty piece after its end: File info reads a file only
    QVERIFY(lines[1].isEmpty());
    // Each line is a JSON object of its own, so it is parsed alone and not as part of a larger
    // document.
    const QJsonObject line = QJsonDocument::fromJson(lines[0]).object();
    QCOMPARE(line[QStringLiteral("program")].toString(), QStringLiteral("korvane"));
    QCOMPARE(line[QStringLiteral("command")].toString(), QStringLiteral("read"));
    QCOMPARE(line[QStringLiteral("outcome")].toString(), QStringLiteral("completed"));
    QCOMPARE(line[QStringLiteral("chip")].toString(), QStringLiteral("uoc"));
    QVERIFY(!line[QStringLiteral("programmer")].toString().isEmpty());
    QVERIFY(line[QStringLiteral("records")].toArray().contains(QStringLiteral("OM8363H/N3/4")));
    const QJsonObject file = line[QStringLiteral("file")].toObject();
    QCOMPARE(file[QStringLiteral("name")].toString(), dump);
    QFile saved(dump);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Size and hash are worked out again from the file on disk, so the history has to describe
    // what was really saved.
    const QByteArray bytes = saved.readAll();
    QCOMPARE(file[QStringLiteral("size")].toInteger(), bytes.size());
    QCOMPARE(file[QStringLiteral("sha256")].toString(),
             QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
  }

  void EraseAcceleratorOnlyForTheErasableChipType() {
    WindowFixture fixture;
    // Awaits the online state, so that the shortcut is refused for the chip type and not because
    // the window is still offline.
    QTRY_VERIFY(fixture.Window().Control(control::kSign)->isEnabled());
    fixture.Shortcut(Qt::CTRL | Qt::Key_E);
    // Nothing is expected to happen, so there is no event to await; a short pause gives a wrongly
    // posted command time to show. Zero means that no command is pending.
    QTest::qWait(50);
    QCOMPARE(fixture.Session().Shared().pendingCommand.load(), 0u);
  }

  void ClickOnTheStateIconWhileIdleDoesNothing() {
    WindowFixture fixture;
    // The start-up line must be in the log before the copy is taken, or its late arrival would
    // look like an effect of the click.
    QTRY_VERIFY(fixture.Log().contains(QStringLiteral("UOC programmer online.")));
    const QString before = fixture.Log();
    QTest::mouseClick(fixture.Window().StateIconControl(), Qt::LeftButton);
    QTest::qWait(50);
    QCOMPARE(fixture.Log(), before);
  }

  void BreakAbandonsARunningCommand() {
    WindowFixture fixture(ChipMode::kUoc3);
    QVERIFY(fixture.WaitOnline());
    // The stored setting and its box are set together, so that the two agree when the command
    // starts.
    fixture.StoredSettings().autoset = 0;
    fixture.Window().ControlAs<QCheckBox>(control::kAutoset)->setChecked(false);
    fixture.Window()
        .ControlAs<QLineEdit>(control::kFileName)
        ->setText(fixture.Path(QStringLiteral("dump.bin")));
    // A Read long enough that the click always meets it running, on a
    // loaded machine too.
    fixture.TestClock().SetSleepUs(1000);
    fixture.Click(control::kRead);
    QVERIFY(fixture.WaitBusy());
    // The same icon that does nothing while idle breaks off a command while one runs, so the click
    // has to come after WaitBusy.
    QTest::mouseClick(fixture.Window().StateIconControl(), Qt::LeftButton);
    QVERIFY(fixture.WaitIdle());
    QVERIFY2(fixture.Log().contains(QText<10041>()), qPrintable(fixture.Log()));
    // After the break the window must return to the ready state by itself, and it gets longer than
    // the usual wait for it.
    QTRY_COMPARE_WITH_TIMEOUT(fixture.StatusText(), QText<10028>(), 10000);
  }

  // The chip type is the index in the list; the stored mode is one higher. In each row the code
  // size picked is the last, largest entry, and the stored code is its size in bytes: 256 * 1024 =
  // 0x40000, 80 * 1024 = 0x14000. The leading blanks belong to the entries.
  void PicksFollowTheChipTypeRules_data() {
    QTest::addColumn<int>("chipType");
    QTest::addColumn<QStringList>("codeSizes");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("charSize");
    QTest::addColumn<bool>("charEnabled");
    QTest::addColumn<bool>("teletextEnabled");
    QTest::addColumn<bool>("autopatchEnabled");
    QTest::addColumn<quint32>("storedCode");
    QTest::newRow("Painter-II") << 2 << QStringList{" 32Kb", " 48Kb", " 64Kb", " 96Kb",
                                                    "128Kb", "160Kb", "192Kb", "256Kb"}
                                << "256Kb"
                                << "CHAR 12K" << true << true << false << 0x40000u;
    QTest::newRow("UOC / UOC+") << 0 << QStringList{" 32Kb", " 48Kb", " 64Kb", " 96Kb", "128Kb"} << "128Kb"
                                << "CHAR  9K" << false << true << true << 0x20000u;
    QTest::newRow("UOC-Leader") << 3 << QStringList{" 64Kb"} << " 64Kb"
                                << "SPLIT" << false << false << true << 0x10000u;
    QTest::newRow("UOC-Top Fighter 80K") << 6 << QStringList{" 80Kb"} << " 80Kb"
                                         << "SPLIT" << false << false << false << 0x14000u;
  }
  void PicksFollowTheChipTypeRules() {
    QFETCH(int, chipType);
    QFETCH(QStringList, codeSizes);
    QFETCH(QString, code);
    QFETCH(QString, charSize);
    QFETCH(bool, charEnabled);
    QFETCH(bool, teletextEnabled);
    QFETCH(bool, autopatchEnabled);
    QFETCH(quint32, storedCode);
    WindowFixture fixture;
    QTRY_VERIFY(fixture.Window().Control(control::kChipType)->isEnabled());
    // Another type first, so the pick is a change.
    auto* types = fixture.Window().ControlAs<QComboBox>(control::kChipType);
    types->setCurrentIndex(chipType == 2 ? 4 : 2);
    types->setCurrentIndex(chipType);
    auto* codes = fixture.Window().ControlAs<QComboBox>(control::kCodeSize);
    QCOMPARE(Entries(codes), codeSizes);
    QCOMPARE(codes->currentText(), code);
    QCOMPARE(fixture.Window().ControlAs<QComboBox>(control::kCharSize)->currentText(), charSize);
    QCOMPARE(fixture.Window().Control(control::kCharSize)->isEnabled(), charEnabled);
    QCOMPARE(fixture.Window().Control(control::kTeletext)->isEnabled(), teletextEnabled);
    // Code size and area are open to the operator exactly where teletext is, in every row, so one
    // column serves all three.
    QCOMPARE(fixture.Window().Control(control::kCodeSize)->isEnabled(), teletextEnabled);
    QCOMPARE(fixture.Window().Control(control::kArea)->isEnabled(), teletextEnabled);
    QCOMPARE(fixture.Window().Control(control::kAutopatch)->isEnabled(), autopatchEnabled);
    // The box stays ticked even for the types that disable it.
    QVERIFY(fixture.Window().ControlAs<QCheckBox>(control::kTeletext)->isChecked());
    QCOMPARE(fixture.StoredSettings().codeSize, storedCode);
    // Index 6, UOC-Top Fighter 80K, is stored as mode 7.
    QCOMPARE(fixture.StoredSettings().chipMode, static_cast<std::uint8_t>(chipType + 1));
  }

  void UncheckingTeletextDropsTheP26Area() {
    WindowFixture fixture;
    QTRY_VERIFY(fixture.Window().Control(control::kArea)->isEnabled());
    auto* areas = fixture.Window().ControlAs<QComboBox>(control::kArea);
    // With teletext on, the list has four areas; the P26 one is last, at index 3.
    QCOMPARE(areas->count(), 4);
    areas->setCurrentIndex(3);
    QCOMPARE(areas->currentText(), QStringLiteral("P26 memory only"));
    ClickBox(fixture.Window().ControlAs<QCheckBox>(control::kTeletext));
    QCOMPARE(fixture.StoredSettings().teletext, 0);
    // The list is rebuilt without the P26 entry. As that was the current choice, the pick falls
    // back to the first entry instead of staying on an index that no longer exists.
    QCOMPARE(Entries(areas), (QStringList{"All memory areas", "CODE memory only", "CHAR memory only"}));
    QCOMPARE(areas->currentText(), QStringLiteral("All memory areas"));
    // A choice still offered survives the rebuild.
    areas->setCurrentIndex(2);
    ClickBox(fixture.Window().ControlAs<QCheckBox>(control::kTeletext));
    QCOMPARE(areas->currentText(), QStringLiteral("CHAR memory only"));
  }

  void StoredValuesNoListOffersAreSettled() {
    Settings stored;
    // Mode 9 has no entry in the list, and 0x14000 is 80Kb, which the UOC / UOC+ list does not
    // offer.
    stored.chipMode = 9;
    stored.codeSize = 0x14000;
    WindowFixture fixture(ChipMode::kUoc, true, stored);
    QCOMPARE(fixture.Window().ControlAs<QComboBox>(control::kChipType)->currentText(),
             QStringLiteral("UOC / UOC+"));
    QCOMPARE(fixture.StoredSettings().chipMode, 1);
    // A stored size that is not offered settles on the first entry, 32Kb or 0x8000, whereas
    // picking a chip type by hand chooses the largest. The settled values are written back to the
    // settings, not only shown.
    QCOMPARE(fixture.Window().ControlAs<QComboBox>(control::kCodeSize)->currentText(),
             QStringLiteral(" 32Kb"));
    QCOMPARE(fixture.StoredSettings().codeSize, 0x8000u);
  }

  void FormatButtonsChangeTheExtension() {
    WindowFixture fixture;
    QTRY_VERIFY(fixture.Window().Control(control::kBinFormat)->isEnabled());
    auto* field = fixture.Window().ControlAs<QLineEdit>(control::kFileName);
    // Starts without an extension, so the first click has to add one and the second to replace it:
    // image, image.bin, image.hex, never image.bin.hex.
    field->setText(QStringLiteral("image"));
    QTest::mouseClick(fixture.Window().ControlAs<QRadioButton>(control::kBinFormat), Qt::LeftButton);
    QCOMPARE(field->text(), QStringLiteral("image.bin"));
    QCOMPARE(fixture.StoredSettings().binFormat, 1);
    // The stored name must follow the field, as both are changed by the one click.
    QCOMPARE(fixture.StoredSettings().fileName, std::u16string(u"image.bin"));
    QTest::mouseClick(fixture.Window().ControlAs<QRadioButton>(control::kHexFormat), Qt::LeftButton);
    QCOMPARE(field->text(), QStringLiteral("image.hex"));
    QCOMPARE(fixture.StoredSettings().binFormat, 0);
  }

  void ExtensionRule_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("bin");
    QTest::newRow("replaced") << "tv.hex"
                              << "tv.bin";
    QTest::newRow("added") << "dump"
                           << "dump.bin";
    // Only what follows the last dot is replaced; the earlier dots are part of the name.
    QTest::newRow("last dot") << "a.b.c"
                              << "a.b.bin";
    // A dot in a folder name is never taken: the file would move folders.
    QTest::newRow("folder dot") << "rel1.2/dump"
                                << "rel1.2/dump.bin";
    // A dot that opens the file name starts no extension, so the name is kept whole and .bin is
    // added.
    QTest::newRow("hidden file") << "/tmp/.profile"
                                 << "/tmp/.profile.bin";
    // An empty name stays empty; it must not become a file called just .bin.
    QTest::newRow("empty") << ""
                           << "";
  }
  void ExtensionRule() {
    QFETCH(QString, name);
    QFETCH(QString, bin);
    QCOMPARE(WithFormatExtension(name, true), bin);
  }

  void WriteDisableShowsInTheTitle() {
    WindowFixture fixture;
    QTRY_VERIFY(fixture.Window().Action(control::kWriteDisabled)->isEnabled());
    QAction* option = fixture.Window().Action(control::kWriteDisabled);
    // Each trigger flips the option. The setting is compared at once, while the title is awaited
    // because it may follow later.
    option->trigger();
    QCOMPARE(fixture.StoredSettings().writeDisabled, 1);
    QTRY_COMPARE(fixture.Window().windowTitle(), QText<10026>() + QText<10030>());
    option->trigger();
    QCOMPARE(fixture.StoredSettings().writeDisabled, 0);
    QTRY_COMPARE(fixture.Window().windowTitle(), QText<10026>());
    QVERIFY(!option->isChecked());
  }

  void IndicatorsReloadNoIconInTheSameState() {
    WindowFixture fixture;
    // The icon must have settled before the loads are counted, or a load left over from start-up
    // would be charged to the refreshes below.
    QTRY_COMPARE(fixture.Session().Console().ShownStateIcon(), 5103);
    const int loads = fixture.Session().Console().IconLoads();
    fixture.Session().Console().RefreshIndicators();
    fixture.Session().Console().RefreshIndicators();
    QCOMPARE(fixture.Session().Console().IconLoads(), loads);
  }

  void ProgressPositionAndColour_data() {
    QTest::addColumn<quint32>("done");
    QTest::addColumn<quint32>("total");
    QTest::addColumn<int>("position");
    QTest::addColumn<QColor>("colour");
    // Positions run from 0 to 10000: 1 * 10000 / 5 = 2000. The bar is red until done equals total
    // and only then green, so 99 of 100 is still red.
    QTest::newRow("1 of 5") << 1u << 5u << 2000 << QColor(255, 0, 0);
    QTest::newRow("5 of 5") << 5u << 5u << 10000 << QColor(0, 255, 0);
    QTest::newRow("99 of 100") << 99u << 100u << 9900 << QColor(255, 0, 0);
  }
  void ProgressPositionAndColour() {
    QFETCH(quint32, done);
    QFETCH(quint32, total);
    QFETCH(int, position);
    QFETCH(QColor, colour);
    // Offline on purpose: the command controls are disabled, so the bar shows only what the test
    // sets.
    WindowFixture fixture(ChipMode::kUoc, false);
    fixture.Session().Console().SetProgress(done, total);
    QCOMPARE(fixture.Window().Progress()->value(), position);
    QCOMPARE(fixture.Window().Progress()->palette().color(QPalette::Highlight), colour);
  }

  void ClockText() {
    // The hour is padded with a blank, minutes and seconds with zeros, so both texts are ten
    // characters long and the clock does not shift between 9 and 10 o'clock.
    QCOMPARE(ui::ClockText(9, 5, 7), QStringLiteral("   9:05:07"));
    QCOMPARE(ui::ClockText(14, 30, 0), QStringLiteral("  14:30:00"));
  }

  void FormFitsTheWindowWithoutOverlaps() {
    WindowFixture fixture(ChipMode::kUoc, false);
    const QWidget* form = fixture.Window().centralWidget();
    QList<QPair<QString, QRect>> placed;
    for (const FormControl& entry : kMainForm) {
      const QWidget* widget = form->findChild<QWidget*>(QString::fromLatin1(entry.objectName));
      QVERIFY2(widget != nullptr, entry.objectName);
      // A widget's geometry is in its parent's coordinates, so this comparison, like the one for
      // overlaps, takes the controls to be direct children of the form.
      QVERIFY2(form->rect().contains(widget->geometry()), entry.objectName);
      // A control needs a name for screen readers; an etched line is decoration and may go
      // without.
      QVERIFY2(!widget->accessibleName().isEmpty() || entry.kind == ControlKind::kEtchedLine,
               entry.objectName);
      // Group boxes and lines are left out of the overlap check, because other controls may lie
      // inside or across them.
      if (entry.kind == ControlKind::kGroupBox || entry.kind == ControlKind::kEtchedLine) continue;
      // Comparing with the controls placed so far is enough: each pair meets once, when its later
      // member is reached.
      for (const auto& [name, rect] : placed) {
        QVERIFY2(!rect.intersects(widget->geometry()), qPrintable(name + " overlaps " + entry.objectName));
      }
      placed.append({QString::fromLatin1(entry.objectName), widget->geometry()});
    }
  }
};

// The log's rule on its text: fewer than 16384 characters, at most 100 line
// feeds, and the widget showing the same text.
class LogRuleTest : public QObject {
  Q_OBJECT

 private slots:
  void KeepsTheRule_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("after");
    QString hundred;
    for (int i = 0; i < 100; ++i) hundred += QStringLiteral("line %1\r\n").arg(i);
    // The same text without its first line, which is what must remain when one more line comes in.
    const QString ninetyNine = hundred.mid(hundred.indexOf(u'\n') + 1);
    QTest::newRow("101st line drops the oldest") << hundred << "x\r\n" << ninetyNine + "x\r\n";
    // The limit counts line feeds, not lines: the tail adds none, so all 100 stay.
    QTest::newRow("no line feed removes nothing") << hundred << "tail" << hundred + "tail";
    // A text too long for even an empty log is dropped whole, not shortened.
    QTest::newRow("20000 characters are dropped") << QString() << QString(20000, u'a') << QString();
    QTest::newRow("16383 characters are kept") << QString() << QString(16383, u'a') << QString(16383, u'a');
    QTest::newRow("empty text changes nothing") << hundred << "" << hundred;
    // 16000 + 400 = 16400 passes the limit, so the new text is dropped and the old one stays.
    // 16000 + 300 = 16300 in the next row is kept.
    QTest::newRow("would pass the capacity")
        << QString(16000, u'a') << QString(400, u'b') << QString(16000, u'a');
    QTest::newRow("still fits") << QString(16000, u'a') << QString(300, u'b')
                                << QString(16000, u'a') + QString(300, u'b');
  }
  void KeepsTheRule() {
    QFETCH(QString, before);
    QFETCH(QString, text);
    QFETCH(QString, after);
    QString log = before;
    // The rule is tested twice, on the plain string here and through the view below, so the two
    // cannot drift apart.
    AppendToLog(log, text);
    QCOMPARE(log, after);

    LogView view;
    view.Append(before);
    view.Append(text);
    QCOMPARE(view.Text(), after);
    // Puts the text into the widget now instead of waiting for the view's own update.
    view.Show();
    QString shown = after;
    // The log ends its lines with a carriage return and a line feed, but the widget's plain text
    // has line feeds alone.
    shown.remove(u'\r');
    QCOMPARE(view.toPlainText(), shown);
  }

  void AFloodKeepsTheLastHundredLines() {
    LogView view;
    for (int i = 0; i < 1000; ++i)
      view.Append(
          QStringLiteral("   Error at 0x%1: readen 0x00, must be 0xFF!\r\n").arg(i, 5, 16, QChar(u'0')));
    QCOMPARE(view.Text().count(u'\n'), 100);
    QVERIFY(view.Text().startsWith(QStringLiteral("   Error at 0x00384")));
    // Shown within a frame's time, not once per line.
    QTRY_COMPARE(view.document()->blockCount(), 101);
  }
};

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  int status = 0;
  {
    MainWindowTest window;
    // The results are joined, so the second class runs even after failures in the first and any
    // failure makes the exit status nonzero. The status is not a count: 1 and 2 failures give 3,
    // but 1 and 1 give 1.
    status |= QTest::qExec(&window, argc, argv);
  }
  {
    // The first test object is gone by now; each lives in its own block, inside the life of the
    // application that the widgets need.
    LogRuleTest log;
    status |= QTest::qExec(&log, argc, argv);
  }
  return status;
}

#include "main_window_test.moc"
