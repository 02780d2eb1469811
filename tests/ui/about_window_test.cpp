// The About window: its outline, the ways out of it, dragging it, and the
// main window living on underneath, all with no sound device at hand.
#include <QAudioDevice>
#include <QCheckBox>
#include <QLabel>
#include <QMediaDevices>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "modal_driver.h"
#include "ui/dialog_units.h"
#include "ui/dialogs/about_picture_window.h"
#include "ui/dialogs/about_shape.h"
#include "ui/dialogs/about_window.h"

using namespace korvane::ui;
using korvane::ui::testing::WhenModal;

namespace {

// A stand-in for the main window with a clock that ticks on its own timer.
struct Owner {
  // Declared first because the two children take its address as they are created. It owns them and
  // deletes them when it is destroyed.
  QWidget window;
  QLabel* clock = new QLabel(&window);
  QCheckBox* option = new QCheckBox(QStringLiteral("Autoset"), &window);
  QTimer timer;
  int ticks = 0;
  Owner() {
    window.setGeometry(200, 150, 700, 520);
    option->move(10, 40);
    // The label and the counter change in the same step, so the text always equals the last tick
    // and a test can compare the two.
    QObject::connect(&timer, &QTimer::timeout, &window, [this] { clock->setNum(++ticks); });
    timer.start(5);
    window.show();
  }
};

// Gives null for a window of another type. The tests then leave their callback early, and the
// starting values of their flags make the checks after ShowAbout fail.
AboutPictureWindow* About(QWidget* modal) { return qobject_cast<AboutPictureWindow*>(modal); }

// Delivers the event straight to the widget before returning, past the window system and its modal
// blocking. The global position is worked out from where the widget is at that moment, which
// matters while it is being dragged.
void SendMouse(QWidget* to, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(local), QPointF(to->mapToGlobal(local)), button, held, Qt::NoModifier);
  QCoreApplication::sendEvent(to, &event);
}

}  // namespace

// Qt Test calls the private slots one by one and runs a slot once for each row of the slot with
// the same name plus "_data".
class AboutWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void FindsItsResources() { QVERIFY(LoadAboutResources()); }

  void ShapeFollowsTheTwelveBands() {
    const QRegion shape = AboutShape();
    // The shape spans x from 1 to 398 and y from 1 to 268, which leaves a transparent margin of
    // one pixel all round in the window of 400 by 270.
    QCOMPARE(shape.boundingRect(), QRect(1, 1, 398, 268));
    QCOMPARE(shape.rectCount() > 0, true);
  }

  // Right and bottom edges of the bands lie outside them.
  void ShapeLeavesTheCornersTransparent_data() {
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("inside");
    QTest::newRow("outer corner") << QPoint(0, 0) << false;
    QTest::newRow("margin left") << QPoint(0, 100) << false;
    QTest::newRow("margin right") << QPoint(399, 100) << false;
    QTest::newRow("margin bottom") << QPoint(200, 269) << false;
    // The points come in pairs on either side of an edge. The first row runs from x = 8 to 391 and
    // the last from 7 to 392, so the lower corners are cut one pixel less; in both rows the ends
    // add up to 399, which makes the outline symmetric.
    QTest::newRow("top left, first row") << QPoint(7, 1) << false;
    QTest::newRow("top left, first row in") << QPoint(8, 1) << true;
    QTest::newRow("top right, first row") << QPoint(392, 1) << false;
    QTest::newRow("top right, first row in") << QPoint(391, 1) << true;
    QTest::newRow("top left diagonal") << QPoint(2, 5) << false;
    QTest::newRow("side top") << QPoint(1, 8) << true;
    QTest::newRow("side above the band") << QPoint(1, 7) << false;
    QTest::newRow("side bottom") << QPoint(398, 262) << true;
    QTest::newRow("below the side band") << QPoint(1, 263) << false;
    QTest::newRow("bottom left, last row") << QPoint(6, 268) << false;
    QTest::newRow("bottom left, last row in") << QPoint(7, 268) << true;
    QTest::newRow("bottom right, last row") << QPoint(393, 268) << false;
    QTest::newRow("bottom right, last row in") << QPoint(392, 268) << true;
    QTest::newRow("middle") << QPoint(200, 135) << true;
  }
  void ShapeLeavesTheCornersTransparent() {
    QFETCH(QPoint, point);
    QFETCH(bool, inside);
    QCOMPARE(AboutShape().contains(point), inside);
  }

  void OpensCentredAndShapedOverItsModalOwner() {
    Owner owner;
    QRegion mask;
    QRect geometry;
    bool ownerBlocked = false;
    // Starts as true so that the check fails if the callback never gets as far as the click.
    bool optionClicked = true;
    // The callback has to be set up before ShowAbout, which returns only when the window has
    // closed. It copies out what is checked later, as the window is gone by then.
    WhenModal([&](QWidget* modal) {
      AboutPictureWindow* about = About(modal);
      if (about == nullptr) return;
      mask = about->mask();
      geometry = about->geometry();
      ownerBlocked = QApplication::activeModalWidget() == about && !owner.window.isActiveWindow();
      // Through the window system, where a modal window holds input back.
      QTest::mouseClick(owner.window.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                        owner.option->geometry().center());
      optionClicked = owner.option->isChecked();
    });
    ShowAbout(&owner.window);
    QCOMPARE(mask, AboutShape());
    QCOMPARE(geometry.size(), QSize(400, 270));
    QCOMPARE(geometry.topLeft(), CentredOver(owner.window.frameGeometry(), QSize(400, 270),
                                             owner.window.screen()->availableGeometry()));
    QVERIFY(ownerBlocked);
    QVERIFY(!optionClicked);
  }

  void ClosesOnItsFourKeysOnly_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Esc") << int{Qt::Key_Escape} << Qt::KeyboardModifiers() << true;
    QTest::newRow("Space") << int{Qt::Key_Space} << Qt::KeyboardModifiers() << true;
    QTest::newRow("Tab") << int{Qt::Key_Tab} << Qt::KeyboardModifiers() << true;
    QTest::newRow("Enter") << int{Qt::Key_Return} << Qt::KeyboardModifiers() << true;
    // The keypad's Enter is a key code of its own and arrives with the keypad modifier, so it gets
    // its own row although it counts as Enter.
    QTest::newRow("keypad Enter") << int{Qt::Key_Enter} << Qt::KeyboardModifiers(Qt::KeypadModifier) << true;
    QTest::newRow("a letter") << int{Qt::Key_A} << Qt::KeyboardModifiers() << false;
    QTest::newRow("F1") << int{Qt::Key_F1} << Qt::KeyboardModifiers() << false;
    QTest::newRow("arrow") << int{Qt::Key_Down} << Qt::KeyboardModifiers() << false;
    QTest::newRow("Backspace") << int{Qt::Key_Backspace} << Qt::KeyboardModifiers() << false;
  }
  void ClosesOnItsFourKeysOnly() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, closes);
    Owner owner;
    bool opened = false;
    // Starting at false would let a closing key pass without being tested, so opened is checked as
    // well.
    bool openAfterKey = false;
    WhenModal([&](QWidget* modal) {
      AboutPictureWindow* about = About(modal);
      if (about == nullptr) return;
      opened = true;
      QTest::keyClick(about, static_cast<Qt::Key>(key), modifiers);
      // Read right after the key, so the window has to close while the key is handled, not at some
      // later event.
      openAfterKey = about->isVisible();
    });
    ShowAbout(&owner.window);
    QVERIFY(opened);
    QCOMPARE(openAfterKey, !closes);
  }

  void RightButtonClosesAndLeftDragMoves() {
    Owner owner;
    bool openAfterDrag = false;
    QPoint moved;
    bool openAfterRight = true;
    QPoint before;
    WhenModal([&](QWidget* modal) {
      AboutPictureWindow* about = About(modal);
      if (about == nullptr) return;
      before = about->pos();
      const QPoint grip(120, 90);
      SendMouse(about, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
      // The event carries no button of its own, as nothing changes during a move; the drag is
      // recognised by the button held.
      SendMouse(about, QEvent::MouseMove, grip + QPoint(10, 5), Qt::NoButton, Qt::LeftButton);
      // The window has moved under the mouse: the same grip point again.
      SendMouse(about, QEvent::MouseMove, grip + QPoint(30, 20) - (about->pos() - before), Qt::NoButton,
                Qt::LeftButton);
      // By now the window has caught up, so the formula gives the grip point (120, 90) again and
      // the release adds no movement.
      SendMouse(about, QEvent::MouseButtonRelease, grip + QPoint(30, 20) - (about->pos() - before),
                Qt::LeftButton, Qt::NoButton);
      moved = about->pos() - before;
      openAfterDrag = about->isVisible();
      // Without the button held, the mouse no longer carries the window.
      SendMouse(about, QEvent::MouseMove, QPoint(5, 5), Qt::NoButton, Qt::NoButton);
      // A change after the release is recorded as an offset that the comparison with (30, 20) must
      // reject.
      if (about->pos() - before != moved) moved = QPoint(-1, -1);
      // The press alone must close the window; no release is sent.
      SendMouse(about, QEvent::MouseButtonPress, QPoint(200, 100), Qt::RightButton, Qt::RightButton);
      openAfterRight = about->isVisible();
    });
    ShowAbout(&owner.window);
    QVERIFY(openAfterDrag);
    QCOMPARE(moved, QPoint(30, 20));
    QVERIFY(!openAfterRight);
  }

  void OwnersClockRunsWhileItIsOpen() {
    Owner owner;
    int ticksAtOpen = -1;
    int ticksAtClose = -1;
    QString clockAtClose;
    WhenModal([&](QWidget* modal) {
      AboutPictureWindow* about = About(modal);
      if (about == nullptr) return;
      ticksAtOpen = owner.ticks;
      // Stays open a little while the owner's timer goes on ticking.
      QTRY_VERIFY_WITH_TIMEOUT(owner.ticks >= ticksAtOpen + 3, 5000);
      ticksAtClose = owner.ticks;
      // Taken with no events processed since the tick count was read, so the two must agree.
      clockAtClose = owner.clock->text();
      QTest::keyClick(about, Qt::Key_Escape);
    });
    ShowAbout(&owner.window);
    QVERIFY(ticksAtOpen >= 0);
    QVERIFY(ticksAtClose >= ticksAtOpen + 3);
    QCOMPARE(clockAtClose, QString::number(ticksAtClose));
  }

  // No sound output here: the window still comes and goes, silently, and
  // each showing is a fresh one.
  void ShowsWithoutSoundWhenThereIsNoOutput() {
    Owner owner;
    // Silence is demanded only where the machine really has no output. With a sound device the
    // test still checks that the window opens and closes twice.
    const bool noOutput = QMediaDevices::audioOutputs().isEmpty();
    for (int showing = 0; showing < 2; ++showing) {
      bool opened = false;
      bool hasSound = true;
      WhenModal([&](QWidget* modal) {
        AboutPictureWindow* about = About(modal);
        if (about == nullptr) return;
        opened = true;
        hasSound = about->Music().HasSound();
        QTest::keyClick(about, Qt::Key_Space);
      });
      ShowAbout(&owner.window);
      QVERIFY(opened);
      if (noOutput) QVERIFY(!hasSound);
    }
  }
};

// A plain function in place of a main, so the caller supplies the application object. It returns 0
// only when no test failed.
int RunAboutWindowTests(int argc, char** argv) {
  AboutWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "about_window_test.moc"
