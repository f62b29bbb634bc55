// Where a dragged deck lands: the 20-pixel snapping rule at every edge.
#include <QTest>

#include "deck/qt/snapping.h"

// Both functions under test work out a position from plain points, sizes and rectangles, so no
// window is made.
class SnappingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void snapsWithinTwentyPixelsOfAnEdge_data() {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<int>("boxWidth");
        QTest::addColumn<QPoint>("wanted");
        QTest::addColumn<QPoint>("landed");
        // With a deck of 125 x 233, the furthest position on this screen is x = 800 - 125 = 675
        // and y = 600 - 233 = 367. Rows with a box take its width off as well: 675 - 150 = 525.
        const QRect svga(0, 0, 800, 600);
        QTest::newRow("left 19 snaps") << svga << 0 << QPoint(19, 300) << QPoint(0, 300);
        QTest::newRow("left 20 stays") << svga << 0 << QPoint(20, 300) << QPoint(20, 300);
        QTest::newRow("left beyond the screen") << svga << 0 << QPoint(-60, 300) << QPoint(0, 300);
        QTest::newRow("top 19 snaps") << svga << 0 << QPoint(300, 19) << QPoint(300, 0);
        QTest::newRow("top 20 stays") << svga << 0 << QPoint(300, 20) << QPoint(300, 20);
        QTest::newRow("right 655 stays") << svga << 0 << QPoint(655, 300) << QPoint(655, 300);
        // The gap to 675 is 19 here and 20 in the row above: less than 20 snaps, exactly 20 stays.
        QTest::newRow("right 656 snaps") << svga << 0 << QPoint(656, 300) << QPoint(675, 300);
        QTest::newRow("right with box, 505 stays") << svga << 150 << QPoint(505, 300) << QPoint(505, 300);
        QTest::newRow("right with box, 506 snaps") << svga << 150 << QPoint(506, 300) << QPoint(525, 300);
        // Past the edge there is no limit to the distance: the deck comes back from however far
        // out it was dragged.
        QTest::newRow("right with box, far out") << svga << 150 << QPoint(900, 300) << QPoint(525, 300);
        QTest::newRow("bottom 347 stays") << svga << 0 << QPoint(300, 347) << QPoint(300, 347);
        QTest::newRow("bottom 348 snaps") << svga << 0 << QPoint(300, 348) << QPoint(300, 367);
        // The box takes room at the right edge only; the lowest position remains 367.
        QTest::newRow("bottom ignores the box") << svga << 150 << QPoint(300, 348) << QPoint(300, 367);
        QTest::newRow("bottom right corner") << svga << 150 << QPoint(700, 500) << QPoint(525, 367);
        QTest::newRow("top left corner") << svga << 150 << QPoint(5, 5) << QPoint(0, 0);
        QTest::newRow("middle") << svga << 150 << QPoint(300, 200) << QPoint(300, 200);
        // A screen right of the primary one: its own edges count.
        const QRect second(800, 0, 1280, 1024);
        // The distance is measured from the screen's own left edge, 810 - 800 = 10, not from zero.
        QTest::newRow("second screen, left edge") << second << 0 << QPoint(810, 400) << QPoint(800, 400);
        QTest::newRow("second screen, left 20 stays") << second << 0 << QPoint(820, 400) << QPoint(820, 400);
        // Right and bottom edges are also offset by the screen's origin: x becomes 800 + 1280 -
        // 125 - 142 = 1813 and y becomes 791.
        QTest::newRow("second screen, bottom right")
            << second << 142 << QPoint(1900, 1000) << QPoint(800 + 1280 - 125 - 142, 1024 - 233);
    }
    void snapsWithinTwentyPixelsOfAnEdge() {
        QFETCH(QRect, screen);
        QFETCH(int, boxWidth);
        QFETCH(QPoint, wanted);
        QFETCH(QPoint, landed);
        QCOMPARE(zoka::SnapDeckPosition(wanted, QSize(125, 233), screen, boxWidth), landed);
    }

    // Size 3x on a 1000-pixel screen: the deck (375 x 699) grows up and
    // left only as far as it must.
    void aGrownDeckStaysOnItsScreen_data() {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QPoint>("landed");
        const QRect screen(0, 0, 1600, 1000);
        QTest::newRow("room enough stays") << screen << QPoint(100, 100) << QPoint(100, 100);
        // The bottom of the deck would lie at 600 + 699 = 1299, so y moves up to 1000 - 699 = 301.
        // Likewise x is at most 1600 - 375 = 1225 in the rows below.
        QTest::newRow("low on the screen grows up") << screen << QPoint(100, 600) << QPoint(100, 301);
        QTest::newRow("right edge grows left") << screen << QPoint(1500, 100) << QPoint(1225, 100);
        QTest::newRow("bottom right corner") << screen << QPoint(1500, 900) << QPoint(1225, 301);
        // Fitting the right and bottom edges would give (-75, -99). The top left corner takes
        // precedence, so the deck starts at (0, 0) and runs over the other two edges.
        QTest::newRow("screen smaller than the deck") << QRect(0, 0, 300, 600) << QPoint(50, 50) << QPoint(0, 0);
        const QRect second(1600, 200, 1280, 800);
        // The limits include the screen's origin: 1600 + 1280 - 375 = 2505 and 200 + 800 - 699 =
        // 301.
        QTest::newRow("second screen") << second << QPoint(2600, 700) << QPoint(2505, 301);
    }
    void aGrownDeckStaysOnItsScreen() {
        QFETCH(QRect, screen);
        QFETCH(QPoint, at);
        QFETCH(QPoint, landed);
        QCOMPARE(zoka::KeepDeckOnScreen(at, QSize(375, 699), screen), landed);
    }
};

// No application object is created; the point, size and rectangle types need none.
QTEST_APPLESS_MAIN(SnappingTest)
#include "snapping_test.moc"
