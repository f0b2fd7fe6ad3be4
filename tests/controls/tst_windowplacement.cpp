// Where tool windows that are not MDI sub-windows open: all of them, frame included, on the work
// area of the screen.
#include "windowplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

using CustomControls::fitIntoWorkArea;
using CustomControls::placeOnWorkArea;

// Checks the placement arithmetic and its use on real widgets separately. The table calls
// fitIntoWorkArea with a made-up area, so its results do not depend on the machine. The other two
// tests call placeOnWorkArea on a window that is not shown and compare with the primary screen's
// work area, so they state relations instead of fixed coordinates.
class TestWindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void fitIntoWorkArea_movesInByTheLeastDistance_data();
    void fitIntoWorkArea_movesInByTheLeastDistance();
    void placeOnWorkArea_firstShowCentresTheWindow();
    void placeOnWorkArea_pullsAMovedWindowBack();
};

void TestWindowPlacement::fitIntoWorkArea_movesInByTheLeastDistance_data()
{
    QTest::addColumn<QRect>("geometry");
    // The geometry is the window without its frame, so the margins have to be added on each side
    // before comparing with the area.
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<bool>("resizable");
    QTest::addColumn<QRect>("placed");

    // a work area of 1600 x 960 below a 40 pixel panel; frames 4 wide with a 30 pixel title
    const QMargins frame(4, 30, 4, 4);
    QTest::newRow("inside stays") << QRect(100, 100, 518, 163) << frame << false
                                  << QRect(100, 100, 518, 163);
    // The left frame puts x at 0 + 4 = 4. The area ends at 40 + 960 = 1000, so y becomes 1000 - 4
    // - 163 = 833.
    QTest::newRow("below the bottom left edge")
            << QRect(-50, 900, 518, 163) << frame << false << QRect(4, 833, 518, 163);
    QTest::newRow("title bar above the top")
            << QRect(300, 50, 400, 400) << frame << true << QRect(300, 70, 400, 400);
    QTest::newRow("past the right edge")
            << QRect(1500, 200, 400, 400) << frame << true << QRect(1196, 200, 400, 400);
    // The frame takes 8 of the width and 34 of the height, which leaves 1592 x 926.
    QTest::newRow("larger than the area shrinks")
            << QRect(0, 0, 2000, 2000) << frame << true << QRect(4, 70, 1592, 926);
    // A fixed size cannot shrink, so the overflow goes to the right and bottom and the title bar
    // stays reachable.
    QTest::newRow("larger and fixed shows its top left")
            << QRect(500, 500, 2000, 2000) << frame << false << QRect(4, 70, 2000, 2000);
    QTest::newRow("no frame") << QRect(-10, 990, 100, 100) << QMargins() << true
                              << QRect(0, 900, 100, 100);
}

void TestWindowPlacement::fitIntoWorkArea_movesInByTheLeastDistance()
{
    QFETCH(QRect, geometry);
    QFETCH(QMargins, frame);
    QFETCH(bool, resizable);
    QFETCH(QRect, placed);
    const QRect area(0, 40, 1600, 960);
    QCOMPARE(fitIntoWorkArea(geometry, frame, area, resizable), placed);
}

void TestWindowPlacement::placeOnWorkArea_firstShowCentresTheWindow()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.setFixedSize(300, 150);
    placeOnWorkArea(&window);
    QVERIFY(area.contains(window.frameGeometry()));
    // Centres are whole pixels, so an odd difference in size can shift them by one.
    QVERIFY(qAbs(window.geometry().center().x() - area.center().x()) <= 1);
    QVERIFY(qAbs(window.geometry().center().y() - area.center().y()) <= 1);
}

void TestWindowPlacement::placeOnWorkArea_pullsAMovedWindowBack()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.resize(area.width() / 2, area.height() / 2);
    // where the user put it, all on the area: kept
    window.move(area.topLeft() + QPoint(10, 10));
    placeOnWorkArea(&window);
    QCOMPARE(window.pos(), area.topLeft() + QPoint(10, 10));
    // hanging below the bottom left corner: pulled in, size kept
    window.move(area.left() - 100, area.bottom() - 20);
    placeOnWorkArea(&window);
    QVERIFY(area.contains(window.frameGeometry()));
    QCOMPARE(window.size(), QSize(area.width() / 2, area.height() / 2));
    // Touching both edges exactly shows the window moved no further than needed; centring it would
    // also have passed the contains check.
    QCOMPARE(window.frameGeometry().left(), area.left());
    QCOMPARE(window.frameGeometry().bottom(), area.bottom());
}

QTEST_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
