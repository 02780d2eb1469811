// The two presets dialogs as the operator uses them: what they show, what OK
// stores and what every other way out leaves alone.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include "modal_driver.h"
#include "settings/chip_presets.h"
#include "settings/settings.h"
#include "ui/dialog_units.h"
#include "ui/dialogs/presets_dialogs.h"

using namespace korvane;
using namespace korvane::ui;
using korvane::ui::testing::WhenModal;

namespace {

// How a test leaves a dialog other than by OK.
enum class Closing { kCloseBox, kEscape };

// Both ways go through the dialog's own handling, a key event or a close event, and not through a
// direct reject(). The callers get here only after finding children in the dialog, so the pointer
// is not null.
void CloseWithout(QWidget* dialog, Closing how) {
  if (how == Closing::kEscape) {
    QTest::keyClick(dialog, Qt::Key_Escape);
  } else {
    dialog->close();
  }
}

// Gives nullptr for a null dialog as well as for a child that is missing or of another type. Steps
// can therefore look up first and return early; WhenModal then closes the dialog and the checks
// after the Show call fail on values that were never filled in.
template <typename T>
T* Child(QWidget* dialog, const char* name) {
  return dialog != nullptr ? dialog->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// A stand-in for the main window: its Autoset box follows the rule the
// dialog applies.
struct Owner {
  // Declared first because the members below are initialised in order and the check box takes this
  // window as its parent. The window also deletes the box.
  QWidget window;
  QCheckBox* autoset = new QCheckBox(QStringLiteral("Autoset"), &window);
  // Collects the masks in the order the rule was called with them, so back() is what the dialog
  // applied last.
  std::vector<std::uint8_t> masks;
  // Captures this, so the Owner has to outlive the dialog it is handed to. The tests make it a
  // local declared before the Show call.
  AutosetRule rule = [this](std::uint8_t mask) {
    masks.push_back(mask);
    autoset->setEnabled(AutosetAllowed(true, mask));
  };
  // The window is placed and shown before a dialog opens, so its frame geometry is there for the
  // centring check to use.
  Owner() {
    window.setGeometry(120, 90, 640, 480);
    window.show();
  }
};

// The order is the bit order of signScan: index i stands for bit i, so scanTopFighter at index 4
// is 0x10. Loops that stop at 4 leave just that box alone; reordering the names would break the
// expected masks.
const char* const kBoxNames[] = {"scanUoc", "scanLeader", "scanUoc3", "scanTopPainter", "scanTopFighter"};

}  // namespace

// Lets a QVariant hold the enum, which addColumn and QFETCH need for the "how" column. The macro
// has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Closing)

class PresetsDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  // Each expected value is the top three bits of stored joined with the low five bits of stored
  // XOR toggled, since a click flips one box.
  void SignScanShowsTheStoredGroupsAndOkKeepsTheHighBits_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("toggled");  // the boxes the operator clicks, as group bits
    QTest::addColumn<int>("expected");
    QTest::newRow("first run, untouched") << 0x1F << 0x00 << 0x1F;
    // 0xE3 opens with boxes 0 and 1 checked. Clicking boxes 0 and 4 turns the low bits from 0x03
    // into 0x12, and with the kept 0xE0 that makes 0xF2.
    QTest::newRow("bits 5-7 kept") << 0xE3 << 0x11 << 0xF2;
    QTest::newRow("all off, bit 6 kept") << 0x5F << 0x1F << 0x40;
    QTest::newRow("from none to two") << 0x80 << 0x0A << 0x8A;
  }
  void SignScanShowsTheStoredGroupsAndOkKeepsTheHighBits() {
    QFETCH(int, stored);
    QFETCH(int, toggled);
    QFETCH(int, expected);
    Owner owner;
    Settings settings;
    settings.signScan = static_cast<std::uint8_t>(stored);
    // No mask equals -1, so the comparison below fails if the step never ran.
    int shown = -1;
    // Queued before the Show call, because that call does not return until the dialog is closed.
    // The step runs inside it, which is also why capturing the locals by reference works.
    WhenModal([&](QWidget* dialog) {
      shown = 0;
      for (int i = 0; i < 5; ++i) {
        auto* box = Child<QCheckBox>(dialog, kBoxNames[i]);
        if (box == nullptr || !box->isEnabled()) return;
        // The state is read before the same box is clicked, so shown holds what the dialog opened
        // with and not the result of the clicks.
        if (box->isChecked()) shown |= 1 << i;
        if ((toggled & (1 << i)) != 0) QTest::mouseClick(box, Qt::LeftButton);
      }
      if (auto* ok = Child<QPushButton>(dialog, "ok")) ok->click();
    });
    ShowSignScanDialog(&owner.window, settings, owner.rule);
    QCOMPARE(shown, stored & 0x1F);
    QCOMPARE(int{settings.signScan}, expected);
    QVERIFY(!owner.masks.empty());
    // The rule is given the full byte, high bits included: for 0xE3 with 0x11 toggled the last
    // mask is 0xF2, not 0x12.
    QCOMPARE(int{owner.masks.back()}, expected);
  }

  // Unchecking all but UOC-Top Fighter leaves nothing Autoset could set
  // from; the main window shows it at once and takes it back when the dialog
  // is left without OK.
  void SignScanRuleIsLiveAndRestoredWhenLeftWithoutOk_data() {
    QTest::addColumn<Closing>("how");
    QTest::newRow("close box") << Closing::kCloseBox;
    QTest::newRow("Esc") << Closing::kEscape;
  }
  void SignScanRuleIsLiveAndRestoredWhenLeftWithoutOk() {
    QFETCH(Closing, how);
    Owner owner;
    Settings settings;
    // Starts as true so that the last entry can only turn false through a real reading. A step
    // that returns early leaves it true and the check on index 3 fails.
    bool enabledAfterEachClick[4] = {true, true, true, true};
    bool reachedDialog = false;
    WhenModal([&](QWidget* dialog) {
      reachedDialog = dialog != nullptr && dialog->objectName() == QStringLiteral("signScanDialog");
      // Starting from 0x1F, the clicks leave 0x1E, 0x1C, 0x18 and then 0x10. Autoset has to stay
      // enabled for the first three and go off at the fourth.
      for (int i = 0; i < 4; ++i) {
        auto* box = Child<QCheckBox>(dialog, kBoxNames[i]);
        if (box == nullptr) return;
        QTest::mouseClick(box, Qt::LeftButton);
        // Read while the dialog is still open; waiting until it closes would show only the
        // restored state.
        enabledAfterEachClick[i] = owner.autoset->isEnabled();
      }
      CloseWithout(dialog, how);
    });
    ShowSignScanDialog(&owner.window, settings, owner.rule);
    QVERIFY(reachedDialog);
    // Groups 1-3 still allow it; only the last click leaves bit 4 alone.
    QVERIFY(enabledAfterEachClick[0] && enabledAfterEachClick[1] && enabledAfterEachClick[2]);
    QVERIFY(!enabledAfterEachClick[3]);
    QCOMPARE(int{settings.signScan}, 0x1F);
    QVERIFY(owner.autoset->isEnabled());
    // Leaving without OK has to call the rule once more with the mask from before. Otherwise the
    // last call would be the one with 0x10 and Autoset would stay disabled although 0x1F is still
    // stored.
    QCOMPARE(int{owner.masks.back()}, 0x1F);
  }

  // The same four clicks as in the test above, but ended with OK: 0x1F loses its low four bits,
  // 0x10 is stored, and the disabled Autoset box is not restored.
  void SignScanOkWithOnlyTopFighterLeavesAutosetDisabled() {
    Owner owner;
    Settings settings;
    WhenModal([&](QWidget* dialog) {
      for (int i = 0; i < 4; ++i) {
        if (auto* box = Child<QCheckBox>(dialog, kBoxNames[i])) QTest::mouseClick(box, Qt::LeftButton);
      }
      if (auto* ok = Child<QPushButton>(dialog, "ok")) ok->click();
    });
    ShowSignScanDialog(&owner.window, settings, owner.rule);
    QCOMPARE(int{settings.signScan}, 0x10);
    QVERIFY(!owner.autoset->isEnabled());
  }

  // Nothing is edited here, so what OK stores comes from the values the dialog filled in itself: 5
  // and 5, and rate 1, which the list shows as 400.
  void SpmFirstRunShowsDefaultsAndOkStoresTheListedRate() {
    Owner owner;
    Settings settings;
    QString repeats, delay, rate;
    QPoint position;
    QSize size;
    WhenModal([&](QWidget* dialog) {
      auto* repeatsEdit = Child<QLineEdit>(dialog, "loginRepeats");
      auto* delayEdit = Child<QLineEdit>(dialog, "loginDelay");
      auto* rateList = Child<QComboBox>(dialog, "masterRate");
      if (repeatsEdit == nullptr || delayEdit == nullptr || rateList == nullptr) return;
      repeats = repeatsEdit->text();
      delay = delayEdit->text();
      rate = rateList->currentText();
      // Position and size are copied while the dialog is up, for comparison after the call has
      // returned.
      position = dialog->pos();
      size = dialog->size();
      if (auto* ok = Child<QPushButton>(dialog, "ok")) ok->click();
    });
    ShowSpmDialog(&owner.window, settings);
    QCOMPARE(repeats, QStringLiteral("5"));
    QCOMPARE(delay, QStringLiteral("5"));
    // The blank belongs to the list text: the rates are padded to four characters, as in " 400"
    // and "  50".
    QCOMPARE(rate, QStringLiteral(" 400"));
    QCOMPARE(int{settings.masterRate}, 1);
    QCOMPARE(int{settings.loginRepeats}, 5);
    QCOMPARE(int{settings.loginDelay}, 5);
    // The size is given in dialog units and converted with the form font, so the expected pixels
    // follow the font in use on the machine running the test.
    QCOMPARE(size, DialogUnits(FormFont()).ToPixels(192, 86));
    // Uses the owner's frame, title bar included, and the screen area free for windows. The test
    // covers which inputs the dialog centres with, not the arithmetic of CentredOver.
    QCOMPARE(position,
             CentredOver(owner.window.frameGeometry(), size, owner.window.screen()->availableGeometry()));
  }

  // storedRate and expectedRate are the bytes kept in settings, while pickRate is a position in
  // the list. The two differ: picking index 3 stores 34, which is shown as "  50".
  void SpmShowsStoredValuesAndOkStoresTheEdits_data() {
    QTest::addColumn<int>("storedRate");
    QTest::addColumn<QString>("shownRate");
    QTest::addColumn<int>("pickRate");  // list index, -1 to leave it
    QTest::addColumn<QString>("repeats");
    QTest::addColumn<QString>("delay");
    QTest::addColumn<int>("expectedRate");
    QTest::addColumn<int>("expectedRepeats");
    QTest::addColumn<int>("expectedDelay");
    QTest::newRow("stored rate shown") << 15 << " 100" << -1 << "12"
                                       << "99" << 15 << 12 << 99;
    QTest::newRow("another rate picked") << 5 << " 200" << 3 << "0"
                                         << "7" << 34 << 0 << 7;
    // The text is stored as a number, so "07" becomes 7 and "00" becomes 0.
    QTest::newRow("leading zero") << 34 << "  50" << -1 << "07"
                                  << "00" << 34 << 7 << 0;
    // What follows the digits is dropped and OK still succeeds: "9 " gives 9 and "4x" gives 4. A
    // blank in front is refused instead, as the wrong-field test shows.
    QTest::newRow("trailing non-digit is cut") << 1 << " 400" << -1 << "9 "
                                               << "4x" << 1 << 9 << 4;
  }
  void SpmShowsStoredValuesAndOkStoresTheEdits() {
    QFETCH(int, storedRate);
    QFETCH(QString, shownRate);
    QFETCH(int, pickRate);
    QFETCH(QString, repeats);
    QFETCH(QString, delay);
    QFETCH(int, expectedRate);
    QFETCH(int, expectedRepeats);
    QFETCH(int, expectedDelay);
    Owner owner;
    Settings settings;
    settings.masterRate = static_cast<std::uint8_t>(storedRate);
    QString shown;
    WhenModal([&](QWidget* dialog) {
      auto* rateList = Child<QComboBox>(dialog, "masterRate");
      auto* repeatsEdit = Child<QLineEdit>(dialog, "loginRepeats");
      auto* delayEdit = Child<QLineEdit>(dialog, "loginDelay");
      if (rateList == nullptr || repeatsEdit == nullptr || delayEdit == nullptr) return;
      // Taken before another rate is picked, so it is the text belonging to the stored rate.
      shown = rateList->currentText();
      if (pickRate >= 0) rateList->setCurrentIndex(pickRate);
      // Set as text: the field's own filter would refuse the odd ones typed.
      repeatsEdit->setText(repeats);
      delayEdit->setText(delay);
      if (auto* ok = Child<QPushButton>(dialog, "ok")) ok->click();
    });
    ShowSpmDialog(&owner.window, settings);
    QCOMPARE(shown, shownRate);
    QCOMPARE(int{settings.masterRate}, expectedRate);
    QCOMPARE(int{settings.loginRepeats}, expectedRepeats);
    QCOMPARE(int{settings.loginDelay}, expectedDelay);
  }

  // Typed key by key, so the field's filter applies, unlike with setText. From "a4-83" the letter
  // and the dash are refused, 4 and 8 fill the two places, and 3 no longer fits.
  void SpmFieldsTakeDigitsOnlyAndTwoAtMost() {
    Owner owner;
    Settings settings;
    QString typed;
    WhenModal([&](QWidget* dialog) {
      auto* edit = Child<QLineEdit>(dialog, "loginDelay");
      if (edit == nullptr) return;
      // The field opens with a number in it, which would take up one of the two places.
      edit->clear();
      QTest::keyClicks(edit, QStringLiteral("a4-83"));
      typed = edit->text();
    });
    ShowSpmDialog(&owner.window, settings);
    QCOMPARE(typed, QStringLiteral("48"));
  }

  // Neither field is stored while one of them is wrong, also not the one that
  // was right, and the wrong one is handed back to the operator.
  void SpmOkWithAWrongFieldStaysOpenAndStoresNothing_data() {
    // The wrong column names the field that must end up with the focus. When both are wrong, that
    // is the count.
    QTest::addColumn<QString>("repeats");
    QTest::addColumn<QString>("delay");
    QTest::addColumn<QString>("wrong");
    QTest::newRow("delay cleared") << "7"
                                   << ""
                                   << "loginDelay";
    QTest::newRow("count cleared") << ""
                                   << "8"
                                   << "loginRepeats";
    QTest::newRow("count starts with a space") << " 3"
                                               << "8"
                                               << "loginRepeats";
    QTest::newRow("both wrong, the count first") << ""
                                                 << ""
                                                 << "loginRepeats";
  }
  void SpmOkWithAWrongFieldStaysOpenAndStoresNothing() {
    QFETCH(QString, repeats);
    QFETCH(QString, delay);
    QFETCH(QString, wrong);
    Owner owner;
    Settings settings;
    // These start values differ from the numbers typed in the rows and from the default of 5, so
    // storing a field and resetting it would both show up.
    settings.loginRepeats = 2;
    settings.loginDelay = 3;
    settings.masterRate = 5;
    bool stillOpen = false;
    QString focused, selected, wrongText;
    WhenModal([&](QWidget* dialog) {
      auto* repeatsEdit = Child<QLineEdit>(dialog, "loginRepeats");
      auto* delayEdit = Child<QLineEdit>(dialog, "loginDelay");
      auto* rateList = Child<QComboBox>(dialog, "masterRate");
      auto* ok = Child<QPushButton>(dialog, "ok");
      if (repeatsEdit == nullptr || delayEdit == nullptr || rateList == nullptr || ok == nullptr) return;
      repeatsEdit->setText(repeats);
      delayEdit->setText(delay);
      // Index 3 would store 34. The rate is valid by itself, yet it must stay at 5 while a text
      // field is wrong.
      rateList->setCurrentIndex(3);
      // click() does not move the focus, so it is put on OK first. Finding it in the wrong field
      // afterwards then means the dialog moved it there.
      ok->setFocus();
      ok->click();
      stillOpen = dialog->isVisible();
      // Asks the dialog for its own focus child, which does not depend on the window being the
      // active one on the desktop.
      if (dialog->focusWidget() != nullptr) focused = dialog->focusWidget()->objectName();
      if (auto* edit = Child<QLineEdit>(dialog, wrong.toLatin1().constData())) {
        selected = edit->selectedText();
        wrongText = edit->text();
      }
    });
    ShowSpmDialog(&owner.window, settings);
    QVERIFY(stillOpen);
    QCOMPARE(focused, wrong);
    // The whole text has to be selected, so that the next key typed replaces it; for " 3" that
    // includes the blank.
    QCOMPARE(selected, wrongText);
    QCOMPARE(int{settings.loginRepeats}, 2);
    QCOMPARE(int{settings.loginDelay}, 3);
    QCOMPARE(int{settings.masterRate}, 5);
  }

  // The arrows run in a ring from 0 to 99, and the result is written without a leading zero: 10
  // stepped down shows "9".
  void SpmArrowsStepAndWrap_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QString>("after");
    QTest::newRow("count up at 99 wraps to 0") << "loginRepeats"
                                               << "99" << true << "0";
    QTest::newRow("count down at 0 wraps to 99") << "loginRepeats"
                                                 << "0" << false << "99";
    QTest::newRow("delay up at 99 wraps to 0") << "loginDelay"
                                               << "99" << true << "0";
    QTest::newRow("delay down at 0 wraps to 99") << "loginDelay"
                                                 << "0" << false << "99";
    QTest::newRow("steps from a typed number") << "loginDelay"
                                               << "41" << true << "42";
    QTest::newRow("steps down from a typed number") << "loginRepeats"
                                                    << "10" << false << "9";
    // An empty field steps from the number it last showed, 5 here.
    QTest::newRow("empty field") << "loginRepeats"
                                 << "" << true << "6";
  }
  void SpmArrowsStepAndWrap() {
    QFETCH(QString, field);
    QFETCH(QString, before);
    QFETCH(bool, up);
    QFETCH(QString, after);
    Owner owner;
    Settings settings;
    QString shown;
    WhenModal([&](QWidget* dialog) {
      const QByteArray name = field.toLatin1();
      auto* edit = Child<QLineEdit>(dialog, name.constData());
      // The arrow buttons are named after their field, for instance loginRepeatsUp. The joined
      // name is a temporary that lives until the end of this statement, long enough for the
      // lookup.
      auto* arrow = Child<QToolButton>(dialog, (name + (up ? "Up" : "Down")).constData());
      if (edit == nullptr || arrow == nullptr) return;
      edit->setText(before);
      QTest::mouseClick(arrow, Qt::LeftButton);
      shown = edit->text();
    });
    ShowSpmDialog(&owner.window, settings);
    QCOMPARE(shown, after);
    QCOMPARE(int{settings.loginRepeats}, 5);  // arrows store nothing
    QCOMPARE(int{settings.loginDelay}, 5);
  }

  // A count or delay above 99 is reset as the dialog opens and stays reset
  // however it closes; an unlisted rate stays until OK.
  void SpmResetsValuesAbove99AndKeepsOthersWithoutOk_data() {
    QTest::addColumn<Closing>("how");
    QTest::newRow("close box") << Closing::kCloseBox;
    QTest::newRow("Esc") << Closing::kEscape;
  }
  void SpmResetsValuesAbove99AndKeepsOthersWithoutOk() {
    QFETCH(Closing, how);
    Owner owner;
    Settings settings;
    // 150 is well above the limit and 100 is the first value above it; both must come up as 0.
    settings.loginRepeats = 150;
    settings.loginDelay = 100;
    // A rate that is not in the list: the dialog shows " 400" for it, but the 4 in settings must
    // survive, as only OK stores a rate.
    settings.masterRate = 4;
    QString repeats, delay, rate;
    WhenModal([&](QWidget* dialog) {
      auto* repeatsEdit = Child<QLineEdit>(dialog, "loginRepeats");
      auto* delayEdit = Child<QLineEdit>(dialog, "loginDelay");
      auto* rateList = Child<QComboBox>(dialog, "masterRate");
      if (repeatsEdit == nullptr || delayEdit == nullptr || rateList == nullptr) return;
      repeats = repeatsEdit->text();
      delay = delayEdit->text();
      rate = rateList->currentText();
      // Edits made to be thrown away: neither 42 nor the rate at index 2 may reach settings.
      repeatsEdit->setText(QStringLiteral("42"));
      rateList->setCurrentIndex(2);
      CloseWithout(dialog, how);
    });
    ShowSpmDialog(&owner.window, settings);
    QCOMPARE(repeats, QStringLiteral("0"));
    QCOMPARE(delay, QStringLiteral("0"));
    QCOMPARE(rate, QStringLiteral(" 400"));
    // This is the reset made on opening, which writes to settings at once and is not undone by
    // leaving without OK.
    QCOMPARE(int{settings.loginRepeats}, 0);
    QCOMPARE(int{settings.loginDelay}, 0);
    QCOMPARE(int{settings.masterRate}, 4);
  }
};

// Runs the private slots, once per data row where there is a _data function, and returns the
// number of failures, so 0 means success. The caller must already have created the QApplication,
// since the tests build widgets.
int RunPresetsDialogsTests(int argc, char** argv) {
  PresetsDialogsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "presets_dialogs_test.moc"
