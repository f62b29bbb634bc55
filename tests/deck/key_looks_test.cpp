// The deck with no tape, as drawn on the screen at each Size: RECORD and
// PLAY on, STOP, PAUSE and EJECT off, each still showing its own symbol,
// greyed, so that a newcomer can tell the keys apart; and a key that is off
// says, when the mouse rests on it, which key it is and why it is off.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include "deck/qt/ep_button.h"
#include "deck_test_support.h"

using zoka::TEpButton;
using zoka::test::DeckFixture;

namespace {

// The top of a key inside its edges, at 1x, where the symbol is drawn.
const QRect kKeyFace(1, 1, 17, 25);

// Which pixels of the key's top differ from the top's own colour (its
// corner): the symbol's shape.
struct Symbol {
    QRgb Face = 0;
    std::vector<QPoint> Pixels;
    bool operator==(const Symbol& other) const { return Pixels == other.Pixels; }
};

// The key as the deck window draws it, read back from the window.
QImage Drawn(zoka::TfrmMain& deck, const TEpButton& key) {
    return deck.grab(key.geometry()).toImage().convertToFormat(QImage::Format_RGB32);
}

Symbol SymbolOf(const QImage& key, int scale) {
    const QRect face(kKeyFace.topLeft() * scale, kKeyFace.size() * scale);
    Symbol symbol;
    symbol.Face = key.pixel(face.topLeft());
    for (int y = face.top(); y <= face.bottom(); ++y) {
        for (int x = face.left(); x <= face.right(); ++x) {
            if (key.pixel(x, y) != symbol.Face) symbol.Pixels.emplace_back(x, y);
        }
    }
    return symbol;
}

int Lightness(QRgb colour) { return (qRed(colour) * 299 + qGreen(colour) * 587 + qBlue(colour) * 114) / 1000; }

// A colour with no hue to speak of: its channels within 16 of each other.
bool IsGrey(QRgb colour) {
    const int high = std::max({qRed(colour), qGreen(colour), qBlue(colour)});
    const int low = std::min({qRed(colour), qGreen(colour), qBlue(colour)});
    return high - low <= 16;
}

}  // namespace

class KeyLooksTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aKeyThatIsOffKeepsItsSymbolGreyed_data() {
        QTest::addColumn<int>("scale");
        QTest::newRow("1x") << 1;
        QTest::newRow("2x") << 2;
        QTest::newRow("3x") << 3;
    }
    void aKeyThatIsOffKeepsItsSymbolGreyed() {
        QFETCH(int, scale);
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        zoka::TfrmMain& deck = *windows.deck;
        deck.ApplyDeckScale(scale);

        // With no tape loaded, exactly STOP, PAUSE and EJECT are off.
        const std::array<TEpButton*, 3> off = {deck.btnStop, deck.btnPause, deck.btnEject};
        for (TEpButton* key : deck.Buttons()) {
            const bool isOff = std::find(off.begin(), off.end(), key) != off.end();
            QCOMPARE(key->isEnabled(), !isOff);
        }

        std::vector<Symbol> greyed;
        for (TEpButton* key : off) {
            const QString name = key->objectName();
            const QImage disabled = Drawn(deck, *key);
            QCOMPARE(disabled.size(), QSize(20, 33) * scale);
            const Symbol dim = SymbolOf(disabled, scale);
            // Not a blank key: a symbol of some size stands on its top.
            QVERIFY2(dim.Pixels.size() >= std::size_t(20 * scale * scale), qPrintable(name));

            // The same key drawn on: the same symbol, pixel for pixel, in
            // its own colour.
            deck.EnableButton(key);
            const QImage enabled = Drawn(deck, *key);
            deck.DisableButton(key);
            const Symbol lit = SymbolOf(enabled, scale);
            QVERIFY2(dim == lit, qPrintable(name + QStringLiteral(": the symbol differs from the enabled key's")));

            // Greyed: every pixel of the symbol grey, unlike the enabled
            // key's, and the symbol closer to its key's top than there.
            for (const QPoint& at : dim.Pixels) {
                const QRgb shown = disabled.pixel(at);
                QVERIFY2(IsGrey(shown), qPrintable(name));
                QVERIFY2(shown != enabled.pixel(at), qPrintable(name));
                QVERIFY2(std::abs(Lightness(shown) - Lightness(dim.Face)) <
                             std::abs(Lightness(enabled.pixel(at)) - Lightness(lit.Face)),
                         qPrintable(name));
            }
            greyed.push_back(dim);
        }
        // Three different symbols: the keys can be told apart.
        QVERIFY(!(greyed[0] == greyed[1]));
        QVERIFY(!(greyed[0] == greyed[2]));
        QVERIFY(!(greyed[1] == greyed[2]));
    }

    // Qt gives a key that is off no mouse clicks, but still its tooltip:
    // the key's name and why it is off (the texts are in
    // deck_window_test.cpp and transport_controller_test.cpp).
    void restingOnAKeyThatIsOffShowsWhatItIsAndWhy() {
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        zoka::TfrmMain& deck = *windows.deck;
        for (TEpButton* key : {deck.btnStop, deck.btnPause, deck.btnEject}) {
            QVERIFY(!key->isEnabled());
            QToolTip::hideText();
            QTRY_VERIFY(!QToolTip::isVisible());
            const QPoint middle = key->rect().center();
            QHelpEvent rest(QEvent::ToolTip, middle, key->mapToGlobal(middle));
            QApplication::sendEvent(key, &rest);
            QTRY_VERIFY(QToolTip::isVisible());
            QCOMPARE(QToolTip::text(), key->toolTip());
            QVERIFY2(QToolTip::text().startsWith(key->objectName() + QStringLiteral(": ")),
                     qPrintable(QToolTip::text()));
        }
        QToolTip::hideText();
    }
};

ZOKA_DECK_TEST_MAIN(KeyLooksTest)
#include "key_looks_test.moc"
