// The live display painted over the deck: at rest it repeats the built-in
// picture exactly where it paints the counter and the lights; running, the
// digits and the lights change in place, the red one only on clipping.
#include <QImage>
#include <QPainter>
#include <QTest>

#include "deck/qt/deck_display.h"
#include "deck/qt/skin.h"
#include "deck_test_support.h"

using zoka::test::DeckFixture;

namespace {

// Areas are in pixels of the deck picture. The counter's three digits lie inside this one, each 5
// by 7 and 6 apart, from x = 91.
const QRect kCounter(84, 9, 32, 15);
const QColor kRed(212, 46, 40);
const QColor kAmber(246, 178, 52);
const QColor kGreen(64, 190, 84);
const QColor kDark(26, 27, 31);

// The deck picture with the display's overlay painted on it.
QImage Composed(const zoka::DeckDisplay& display) {
    QImage deck = zoka::BuiltInBitmap(QStringLiteral("DECK")).toImage().convertToFormat(QImage::Format_RGB32);
    QPainter painter(&deck);
    painter.drawImage(0, 0, display.Picture());
    painter.end();
    return deck;
}

// The middle of light `n` (0 is the power light).
QPoint Light(int n) { return {11 + n * 9 + 3, 42}; }

QImage Area(const QImage& image, const QRect& area) { return image.copy(area); }

}  // namespace

class DeckDisplayTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void atRestItIsThePictureItself() {
        DeckFixture windows;
        windows.Create();
        zoka::DeckDisplay* display = windows.deck->Display;
        QVERIFY(display != nullptr);
        // The display sits at the deck's origin, so the same coordinates serve for the deck
        // picture, the overlay and the tool tips.
        QCOMPARE(display->geometry(), QRect(0, 0, zoka::DeckDisplay::kWidth, zoka::DeckDisplay::kHeight));
        const QImage deck = zoka::BuiltInBitmap(QStringLiteral("DECK")).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage composed = Composed(*display);
        QCOMPARE(Area(composed, kCounter), Area(deck, kCounter));
        // Twelve lights of 9 pixels: the power light and the meter's eleven, with the gaps between
        // them.
        const QRect lights(11, 41, 12 * 9, 3);
        QCOMPARE(Area(composed, lights), Area(deck, lights));
    }

    void runningItCountsAndLights() {
        DeckFixture windows;
        windows.Create();
        zoka::DeckDisplay* display = windows.deck->Display;
        const QImage rest = Composed(*display);

        zoka::LiveTape::View view;
        view.Counter = 42;
        // The power light is not counted, so meter light n is light n: with 8 lit, light 8 is the
        // last one on and light 9 stays dark.
        view.Lit = 8;
        view.Turning = true;
        display->Show(view);
        QImage shown = Composed(*display);
        // "042": the first digit stays, the other two change.
        QCOMPARE(Area(shown, {91, 13, 5, 7}), Area(rest, {91, 13, 5, 7}));
        QVERIFY(Area(shown, {97, 13, 5, 7}) != Area(rest, {97, 13, 5, 7}));
        QVERIFY(Area(shown, {103, 13, 5, 7}) != Area(rest, {103, 13, 5, 7}));
        QCOMPARE(shown.pixelColor(Light(0)), kGreen);
        QCOMPARE(shown.pixelColor(Light(6)), kGreen);
        QCOMPARE(shown.pixelColor(Light(8)), kAmber);
        QCOMPARE(shown.pixelColor(Light(9)), kDark);
        QCOMPARE(shown.pixelColor(Light(11)), kDark);

        // A full meter with clipping is the case that turns the last two lights red; both were
        // dark or unchecked at the lower level.
        view.Lit = zoka::LiveTape::kSegments;
        view.Clipping = true;
        display->Show(view);
        shown = Composed(*display);
        QCOMPARE(shown.pixelColor(Light(10)), kRed);
        QCOMPARE(shown.pixelColor(Light(11)), kRed);
    }

    void theMeterSaysWhichSignalItShows() {
        DeckFixture windows;
        windows.Create();
        zoka::DeckDisplay* display = windows.deck->Display;
        struct Case {
            zoka::LiveTape::Run Kind;
            const char* Tip;
        };
        // The tip follows the kind of run alone. With no run it falls back to a text that covers
        // both directions.
        const Case cases[] = {
            {zoka::LiveTape::Run::Recording, "Input level"},
            {zoka::LiveTape::Run::Playing, "Output level"},
            {zoka::LiveTape::Run::None, "Level of the signal played or recorded"},
        };
        // Over the first and last lights and over the LEVEL beneath them.
        const QPoint places[] = {Light(0), Light(11), {62, 50}};
        for (const Case& c : cases) {
            zoka::LiveTape::View view;
            view.Kind = c.Kind;
            view.Where = "Block 2 of 3, 0:04 left";
            display->Show(view);
            for (const QPoint& at : places) QCOMPARE(display->ToolTipAt(at), QString::fromUtf8(c.Tip));
            // The counter's tip is the view's own text, passed on unchanged whatever the run.
            // Below the LEVEL lettering, at y = 70, there is no tip at all.
            QCOMPARE(display->ToolTipAt(kCounter.center()), QStringLiteral("Block 2 of 3, 0:04 left"));
            QCOMPARE(display->ToolTipAt({62, 70}), QString());
        }
    }

    void turningReelsMoveAndStandingOnesDoNot() {
        DeckFixture windows;
        windows.Create();
        zoka::DeckDisplay* display = windows.deck->Display;
        const QRect reels(30, 74, 64, 15);
        zoka::LiveTape::View view;
        view.Turning = true;
        display->Show(view);
        const QImage first = Area(display->Picture(), reels);
        // The same view is shown again with nothing changed in it, so the reels must move on
        // because of the repeated call.
        display->Show(view);
        const QImage second = Area(display->Picture(), reels);
        QVERIFY(first != second);
        view.Turning = false;
        display->Show(view);
        // Standing reels keep the position they had reached. Comparing with the second picture,
        // not the first, also catches a jump back to the start.
        QCOMPARE(Area(display->Picture(), reels), second);
    }
};

ZOKA_DECK_TEST_MAIN(DeckDisplayTest)

#include "deck_display_test.moc"
