// The deck's size and the output box's room: Size draws the deck, its keys,
// pictures and label 1, 2 or 3 times as large, pixel for pixel; the output
// box can be resized and keeps its width; both are kept between runs, and
// a drag snaps with the sizes as they are.
#include <QAction>
#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include "deck/qt/deck_size.h"
#include "deck/qt/ep_button.h"
#include "deck/qt/skin.h"
#include "deck_test_support.h"

using zoka::test::DeckFixture;

namespace {

QSettings Settings() { return QSettings(QStringLiteral("ZOKA"), QStringLiteral("ZOKA")); }

QAction* SizeItem(zoka::TfrmMain& deck, int scale) {
    return std::array{deck.mnuSize1, deck.mnuSize2, deck.mnuSize3}[static_cast<std::size_t>(scale - 1)];
}

QRect Times(QRect rect, int scale) {
    return {rect.x() * scale, rect.y() * scale, rect.width() * scale, rect.height() * scale};
}

// True when every pixel of `shown` is the pixel of `picture` it stands for.
bool PixelForPixel(const QPixmap& shown, const QPixmap& picture, int scale) {
    const QImage big = shown.toImage().convertToFormat(QImage::Format_RGB32);
    const QImage small = picture.toImage().convertToFormat(QImage::Format_RGB32);
    if (big.size() != small.size() * scale) return false;
    for (int y = 0; y < big.height(); ++y) {
        for (int x = 0; x < big.width(); ++x) {
            if (big.pixel(x, y) != small.pixel(x / scale, y / scale)) return false;
        }
    }
    return true;
}

}  // namespace

class DeckSizeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() {
        QSettings settings = Settings();
        settings.remove(QStringLiteral("Size"));
        settings.remove(QStringLiteral("OutputBoxWidth"));
    }

    void sizeScalesTheWholeDeckPixelForPixel_data() {
        QTest::addColumn<int>("scale");
        QTest::addColumn<QPoint>("landed");
        QTest::newRow("1x") << 1 << QPoint(40, 30);
        QTest::newRow("2x") << 2 << QPoint(40, 30);
        // 699 pixels high on the 720-pixel test screen: it grows up to
        // stay whole.
        QTest::newRow("3x") << 3 << QPoint(40, 21);
    }
    void sizeScalesTheWholeDeckPixelForPixel() {
        QFETCH(int, scale);
        QFETCH(QPoint, landed);
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        zoka::TfrmMain& deck = *windows.deck;
        deck.move(40, 30);
        deck.ReportLine("a line");
        QCOMPARE(deck.DeckScale(), 1);
        zoka::TfrmProgress& box = *windows.progress;
        const int boxPixels = QFontInfo(box.memProgress->font()).pixelSize();

        SizeItem(deck, scale)->trigger();
        QCOMPARE(deck.DeckScale(), scale);
        QCOMPARE(deck.size(), QSize(125, 233) * scale);
        QCOMPARE(deck.pos(), landed);
        QVERIFY(PixelForPixel(deck.imgDeck->pixmap(), zoka::BuiltInBitmap(QStringLiteral("DECK")), scale));
        QCOMPARE(deck.txtInput->geometry(), Times(QRect(11, 107, 103, 17), scale));
        QCOMPARE(deck.txtInput->font().pointSizeF(), 8.0 * scale);
        const int lefts[] = {10, 31, 52, 73, 94};
        for (std::size_t n = 0; n < 5; ++n) {
            const zoka::TEpButton* key = deck.Buttons()[n];
            QCOMPARE(key->geometry(), Times(QRect(lefts[n], 199, 20, 33), scale));
            QVERIFY(PixelForPixel(key->pixmap(), key->isEnabled() ? key->EnabledPicture : key->DisabledPicture, scale));
        }
        // A key's other look comes at the same scale.
        deck.EnableButton(deck.btnEject);
        QVERIFY(PixelForPixel(deck.btnEject->pixmap(), deck.btnEject->EnabledPicture, scale));
        QCOMPARE(windows.progress->pos(), QPoint(40 + 125 * scale, 30));
        for (int other = 1; other <= 3; ++other) QCOMPARE(SizeItem(deck, other)->isChecked(), other == scale);
        // The output box and its text grow with the deck (the pixels of a
        // point size are rounded).
        QCOMPARE(box.size(), QSize(260, 211) * scale);
        QCOMPARE(box.memProgress->font().pointSizeF(), 8.0 * scale);
        QVERIFY2(qAbs(QFontInfo(box.memProgress->font()).pixelSize() - boxPixels * scale) <= 1,
                 qPrintable(QStringLiteral("%1 px at 1x, %2 px at %3x")
                                .arg(boxPixels)
                                .arg(QFontInfo(box.memProgress->font()).pixelSize())
                                .arg(scale)));

        // Back to 1x, everything is where it was.
        deck.mnuSize1->trigger();
        QCOMPARE(deck.size(), QSize(125, 233));
        QCOMPARE(deck.txtInput->geometry(), QRect(11, 107, 103, 17));
        QCOMPARE(deck.btnPlay->geometry(), QRect(31, 199, 20, 33));
        QCOMPARE(deck.txtInput->font().pointSizeF(), 8.0);
        QCOMPARE(box.size(), QSize(260, 211));
        QCOMPARE(box.memProgress->font().pointSizeF(), 8.0);
        // Only a width the user gives is kept, not one the Size gave.
        QVERIFY(!Settings().contains(QStringLiteral("OutputBoxWidth")));
    }

    void theSizeIsKeptForTheNextStart() {
        {
            DeckFixture first;
            first.Create();
            first.deck->mnuSize3->trigger();
        }
        QCOMPARE(Settings().value(QStringLiteral("Size")).toInt(), 3);
        DeckFixture next;
        next.Create();
        QCOMPARE(next.deck->DeckScale(), 3);
        QCOMPARE(next.deck->size(), QSize(375, 699));
        QVERIFY(next.deck->mnuSize3->isChecked());
        // Centred at its size.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QVERIFY(qAbs(next.deck->geometry().center().x() - screen.center().x()) <= 1);
    }

    // The largest size at which the deck (233 pixels high at 1x) is at most
    // five eighths of the screen's height, between 1x and 3x.
    void theDefaultSizeFollowsTheScreenHeight_data() {
        QTest::addColumn<int>("screenHeight");
        QTest::addColumn<int>("scale");
        QTest::newRow("no screen") << 0 << 1;
        QTest::newRow("240 high: 1x even where it does not fit") << 240 << 1;
        QTest::newRow("640 x 480") << 480 << 1;
        QTest::newRow("745 high: 2x would be 466 of 465") << 745 << 1;
        QTest::newRow("746 high: 2x is 466 of 466") << 746 << 2;
        QTest::newRow("1024 x 768") << 768 << 2;
        QTest::newRow("1440 x 900") << 900 << 2;
        QTest::newRow("1920 x 1080") << 1080 << 2;
        QTest::newRow("1118 high: 3x would be 699 of 698") << 1118 << 2;
        QTest::newRow("1119 high: 3x is 699 of 699") << 1119 << 3;
        QTest::newRow("1920 x 1200") << 1200 << 3;
        QTest::newRow("2560 x 1440") << 1440 << 3;
        QTest::newRow("3840 x 2160: no size above 3x") << 2160 << 3;
        QTest::newRow("7680 x 4320: no size above 3x") << 4320 << 3;
    }
    void theDefaultSizeFollowsTheScreenHeight() {
        QFETCH(int, screenHeight);
        QFETCH(int, scale);
        QCOMPARE(zoka::DefaultDeckScale(screenHeight), scale);
    }

    void theFirstSizeFollowsTheScreen_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("screenHeight");
        QTest::addColumn<int>("scale");
        QTest::newRow("none stored, 768 high") << QVariant() << 768 << 2;
        QTest::newRow("none stored, 600 high") << QVariant() << 600 << 1;
        QTest::newRow("none stored, 2160 high") << QVariant() << 2160 << 3;
        QTest::newRow("stored wins") << QVariant(3) << 768 << 3;
        QTest::newRow("stored 1 on a tall screen") << QVariant(1) << 2160 << 1;
        QTest::newRow("stored 4 is no size") << QVariant(4) << 1440 << 3;
        QTest::newRow("stored 0 is no size") << QVariant(0) << 768 << 2;
        QTest::newRow("stored text is no size") << QVariant(QStringLiteral("big")) << 600 << 1;
    }
    void theFirstSizeFollowsTheScreen() {
        QFETCH(QVariant, stored);
        QFETCH(int, screenHeight);
        QFETCH(int, scale);
        if (stored.isValid()) Settings().setValue(QStringLiteral("Size"), stored);
        QCOMPARE(zoka::StoredDeckScale(screenHeight), scale);
    }

    // Only a Size the user chose is kept: a deck that only started at its
    // default size follows the screen it starts on next time.
    void theDefaultSizeIsNotKept() {
        {
            DeckFixture first;
            first.Create();
        }
        QVERIFY(!Settings().contains(QStringLiteral("Size")));
    }

    void theOutputBoxKeepsTheWidthItIsGiven() {
        {
            DeckFixture first;
            QVERIFY(first.CreateShown());
            zoka::TfrmProgress& box = *first.progress;
            first.deck->ReportLine("a line");
            QCOMPARE(box.size(), QSize(260, 211));
            QVERIFY(box.minimumWidth() < 260 && box.maximumWidth() > 1000);
            QVERIFY(box.maximumHeight() > 1000);
            box.resize(320, 400);
        }
        QCOMPARE(Settings().value(QStringLiteral("OutputBoxWidth")).toInt(), 320);
        DeckFixture next;
        QVERIFY(next.CreateShown());
        next.deck->ReportLine("a line");
        // The width, not the height.
        QCOMPARE(next.progress->size(), QSize(320, 211));

        // A width from the settings too narrow to read is widened.
        Settings().setValue(QStringLiteral("OutputBoxWidth"), 12);
        QCOMPARE(zoka::StoredOutputBoxWidth(), zoka::kNarrowestOutputBox);
    }

    // A width given with the deck at 2x is kept as half as wide at 1x: the
    // box is that wide at 1x and as wide again at 2x the next time.
    void theOutputBoxKeepsItsWidthAtEachSize() {
        {
            DeckFixture first;
            QVERIFY(first.CreateShown());
            first.deck->mnuSize2->trigger();
            first.deck->ReportLine("a line");
            zoka::TfrmProgress& box = *first.progress;
            QCOMPARE(box.size(), QSize(520, 422));
            box.resize(400, 300);
            QCOMPARE(Settings().value(QStringLiteral("OutputBoxWidth")).toInt(), 200);
            first.deck->mnuSize1->trigger();
            QCOMPARE(box.size(), QSize(200, 150));
            QCOMPARE(Settings().value(QStringLiteral("OutputBoxWidth")).toInt(), 200);
        }
        Settings().setValue(QStringLiteral("Size"), 2);
        DeckFixture next;
        QVERIFY(next.CreateShown());
        next.deck->ReportLine("a line");
        QCOMPARE(next.progress->size(), QSize(400, 422));
    }

    // With the deck at 2x and a wide output box, a drag to the right edge
    // puts the box's right edge on the screen's.
    void aDragSnapsWithTheSizesAsTheyAre() {
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        zoka::TfrmMain& deck = *windows.deck;
        zoka::TfrmProgress& box = *windows.progress;
        deck.mnuSize2->trigger();
        deck.move(100, 100);
        deck.ReportLine("a line");
        box.resize(300, 211);
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QRect screen = deck.screen()->geometry();

        const QPoint grab(60, 20);
        QTest::mousePress(deck.windowHandle(), Qt::LeftButton, {}, grab);
        QTest::mouseMove(deck.windowHandle(), grab + QPoint(5000, 0));
        QTest::mouseRelease(deck.windowHandle(), Qt::LeftButton, {}, grab);

        QCOMPARE(box.frameGeometry().right(), screen.right());
        QCOMPARE(box.pos(), deck.pos() + QPoint(250, 0));
        QCOMPARE(deck.x(), screen.width() - 250 - box.frameGeometry().width());
    }
};

ZOKA_DECK_TEST_MAIN(DeckSizeTest)
#include "deck_size_test.moc"
