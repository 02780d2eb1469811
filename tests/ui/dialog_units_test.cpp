// The conversions every form relies on: dialog units to pixels, the centring
// of dialogs, the file dialogs' filters, the crossing to the window thread.
#include <QApplication>
#include <QTest>
#include <QThread>
#include <atomic>

#include "core/text_table.h"
#include "ui/dialog_units.h"
#include "ui/gui_thread.h"
#include "ui/qt_text.h"

using namespace korvane;
using namespace korvane::ui;

class DialogUnitsTest : public QObject {
  Q_OBJECT

 private slots:
  void ConvertsWithTheBaseUnits() {
    // A horizontal unit is a quarter of the base width, a vertical one an eighth of the base
    // height. 28 * 13 / 8 = 45.5 must give 46 and 327 * 13 / 8 = 531.375 must give 531, so results
    // go to the nearest pixel.
    const DialogUnits units(7, 13);
    QCOMPARE(units.ToPixels(DialogRect{8, 8, 60, 28}), QRect(14, 13, 105, 46));
    QCOMPARE(units.ToPixels(416, 327), QSize(728, 531));
  }

  void TakesTheBaseUnitsFromTheFont() {
    const QFont font = FormFont();
    const QFontMetrics metrics(font);
    const DialogUnits units(font);
    QCOMPARE(units.BaseHeight(), metrics.height());
    const int average =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
        52;
    // The division above cuts off the fraction, so a base width rounded another way may differ by
    // one.
    QVERIFY(std::abs(units.BaseWidth() - average) <= 1);
  }

  void CentresAndKeepsInsideTheScreen_data() {
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QSize>("own");
    QTest::addColumn<QPoint>("expected");
    const QSize dialog(200, 100);
    QTest::newRow("centred") << QRect(100, 100, 401, 301) << dialog << QPoint(200, 200);
    // (101 - 200) / 2 = -49.5 becomes -49, not -50.
    QTest::newRow("rounds toward zero") << QRect(300, 300, 101, 100) << dialog << QPoint(251, 300);
    QTest::newRow("off the left and top") << QRect(-300, -300, 100, 100) << dialog << QPoint(0, 0);
    QTest::newRow("off the right and bottom") << QRect(1800, 1000, 300, 300) << dialog << QPoint(1720, 980);
    // The title bar stays on the screen; the rest runs over its right and bottom.
    QTest::newRow("larger than the screen") << QRect(0, 0, 1920, 1080) << QSize(2272, 1560) << QPoint(0, 0);
    // Centring gives x = 100 + (400 - 2000) / 2 = -700; the left edge wins over the right one. y =
    // 700 + (300 - 200) / 2 = 750 is kept, as 750 + 200 still fits.
    QTest::newRow("wider than the screen, over an owner low down")
        << QRect(100, 700, 400, 300) << QSize(2000, 200) << QPoint(0, 750);
  }
  void CentresAndKeepsInsideTheScreen() {
    QFETCH(QRect, owner);
    QFETCH(QSize, own);
    QFETCH(QPoint, expected);
    QCOMPARE(CentredOver(owner, own, QRect(0, 0, 1920, 1080)), expected);
  }

  void TurnsStoredFiltersIntoQtFilters() {
    QCOMPARE(DialogFilters(Text<9003>()), QStringList({QStringLiteral("Intel HEX-file (*.hex *.ihx *.h? *.h?"
                                                                      "?)"),
                                                       QStringLiteral("All files (*.*)")}));
    QCOMPARE(DialogFilters(Text<9004>()),
             QStringList({QStringLiteral("BIN-file (*.bin *.i51)"), QStringLiteral("All files (*.*)")}));
  }

  void RunsOnTheWindowThreadFromEitherThread() {
    QObject target;
    const QThread* window = QThread::currentThread();
    // The target lives on this thread, so the call must run in place; queueing it and waiting
    // would block the thread that has to serve it.
    QCOMPARE(OnGuiThread(&target, [&] { return QThread::currentThread() == window; }), true);
    std::atomic<bool> ranOnWindow{false};
    int answer = 0;
    QThread* worker = QThread::create([&] {
      answer = OnGuiThread(&target, [&] {
        ranOnWindow = QThread::currentThread() == window;
        return 42;
      });
    });
    worker->start();
    // The macro keeps this thread's event loop turning, which the worker's call needs; a plain
    // wait() here would leave both threads waiting for each other.
    QTRY_VERIFY(worker->isFinished());
    delete worker;
    QVERIFY(ranOnWindow.load());
    QCOMPARE(answer, 42);
  }
};

QTEST_MAIN(DialogUnitsTest)
#include "dialog_units_test.moc"
