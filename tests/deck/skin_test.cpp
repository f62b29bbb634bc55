// Skins: pictures in the "Skin" folder of the current folder replace the
// built-in ones, each button on its own.
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include "deck/qt/ep_button.h"
#include "deck/qt/skin.h"
#include "deck_test_support.h"

using zoka::test::DeckFixture;

namespace {

// A picture that no built-in one equals: a diagonal of `colour`.
QImage Picture(QSize size, QColor colour) {
    // RGB32 carries no alpha, so what is drawn here can be compared pixel by pixel after the
    // picture has been saved and read again.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(colour);
    // The end point is the last pixel, (19, 32) for a 20 x 33 picture, not the size itself.
    // Starting at (0, 0) gives that corner the pen's colour, which the test of the deck picture's
    // size relies on.
    painter.drawLine(0, 0, size.width() - 1, size.height() - 1);
    return image;
}

// Writes one skin picture and makes the folder if needed; mkpath also succeeds when the folder is
// already there, so a test can call this repeatedly. The tests call it before the windows are
// created. A failed QVERIFY leaves this helper alone: the test is marked as failed but its body
// runs on.
void WriteSkin(const DeckFixture& windows, const QString& name, const QImage& image) {
    QDir(windows.Folder()).mkpath(QStringLiteral("Skin"));
    QVERIFY(image.save(windows.FilePath(QStringLiteral("Skin/") + name), "BMP"));
}

// Compares size and pixels. Both sides are brought to RGB32 first, because QImage counts images of
// different formats as unequal. Two null pictures count as the same, so a match alone doesn't
// prove that a picture was found.
bool Same(const QPixmap& a, const QPixmap& b) {
    return a.toImage().convertToFormat(QImage::Format_RGB32) == b.toImage().convertToFormat(QImage::Format_RGB32);
}

// The expected image goes through a pixmap too, so that both sides undergo the same conversions.
bool Same(const QPixmap& a, const QImage& b) { return Same(a, QPixmap::fromImage(b)); }

}  // namespace

// The tests write their pictures into the fixture's folder, create the deck, then compare the
// buttons' two stored looks and the pixmap on show with what was written or built in.
class SkinTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void withoutASkinFolderEverythingIsBuiltIn() {
        DeckFixture windows;
        windows.Create();
        for (zoka::TEpButton* button : windows.deck->Buttons()) {
            const QString name = button->objectName();
            QVERIFY(Same(button->EnabledPicture, zoka::BuiltInBitmap(name)));
            QVERIFY(Same(button->DisabledPicture, zoka::BuiltInBitmap(name + QStringLiteral("_DISABLED"))));
            // The fixed size rules out a pair of null pictures, which the comparisons above would
            // accept.
            QCOMPARE(button->EnabledPicture.size(), QSize(20, 33));
            QCOMPARE(button->DisabledPicture.size(), QSize(20, 33));
            // A key whose two looks were equal would give the user no sign that it is disabled.
            QVERIFY(!Same(button->EnabledPicture, button->DisabledPicture));
        }
        QVERIFY(Same(windows.deck->imgDeck->pixmap(), zoka::BuiltInBitmap(QStringLiteral("DECK"))));
        // Each key has looks of its own, on and off.
        QVERIFY(!Same(windows.deck->btnPlay->EnabledPicture, windows.deck->btnStop->EnabledPicture));
        QVERIFY(!Same(windows.deck->btnPlay->DisabledPicture, windows.deck->btnStop->DisabledPicture));
    }

    void aSkinForPlayLeavesTheOtherKeysBuiltIn() {
        DeckFixture windows;
        // Red and blue keep the two looks apart, so a mix-up of enabled and disabled can't pass.
        const QImage play = Picture({20, 33}, Qt::red);
        const QImage disabled = Picture({20, 33}, Qt::blue);
        WriteSkin(windows, QStringLiteral("PLAY.BMP"), play);
        WriteSkin(windows, QStringLiteral("DISABLED.BMP"), disabled);
        windows.Create();
        zoka::TfrmMain& deck = *windows.deck;

        QVERIFY(Same(deck.btnPlay->EnabledPicture, play));
        QVERIFY(Same(deck.btnPlay->DisabledPicture, disabled));
        // An enabled key shows its enabled look from the start; the stored pictures alone wouldn't
        // prove that.
        QVERIFY(Same(deck.btnPlay->pixmap(), play));
        for (zoka::TEpButton* button : {deck.btnRecord, deck.btnStop, deck.btnPause, deck.btnEject}) {
            QVERIFY(Same(button->EnabledPicture, zoka::BuiltInBitmap(button->objectName())));
            QVERIFY(
                Same(button->DisabledPicture, zoka::BuiltInBitmap(button->objectName() + QStringLiteral("_DISABLED"))));
        }
        // Disabling must also change the pixmap on show.
        deck.DisableButton(deck.btnPlay);
        QVERIFY(Same(deck.btnPlay->pixmap(), disabled));
    }

    // A skinned key takes NAME_DISABLED.BMP as its disabled look when it is
    // there, DISABLED.BMP otherwise; a disabled look alone, without the
    // key's own picture, leaves the key built in.
    void aSkinKeyMayHaveADisabledLookOfItsOwn() {
        // Play has both files of its own, Stop has just its picture and Eject just a disabled
        // look, so one deck covers the three cases. Each file has its own colour, which tells
        // where a look came from.
        DeckFixture windows;
        const QImage play = Picture({20, 33}, Qt::red);
        const QImage playOff = Picture({20, 33}, Qt::darkRed);
        const QImage stop = Picture({20, 33}, Qt::green);
        const QImage shared = Picture({20, 33}, Qt::blue);
        WriteSkin(windows, QStringLiteral("PLAY.BMP"), play);
        WriteSkin(windows, QStringLiteral("PLAY_DISABLED.BMP"), playOff);
        WriteSkin(windows, QStringLiteral("STOP.BMP"), stop);
        WriteSkin(windows, QStringLiteral("DISABLED.BMP"), shared);
        WriteSkin(windows, QStringLiteral("EJECT_DISABLED.BMP"), Picture({20, 33}, Qt::magenta));
        windows.Create();
        zoka::TfrmMain& deck = *windows.deck;

        QVERIFY(Same(deck.btnPlay->DisabledPicture, playOff));
        QVERIFY(Same(deck.btnStop->DisabledPicture, shared));
        QVERIFY(Same(deck.btnEject->EnabledPicture, zoka::BuiltInBitmap(QStringLiteral("EJECT"))));
        QVERIFY(Same(deck.btnEject->DisabledPicture, zoka::BuiltInBitmap(QStringLiteral("EJECT_DISABLED"))));
        deck.DisableButton(deck.btnPlay);
        QVERIFY(Same(deck.btnPlay->pixmap(), playOff));
    }

    // With a disabled look of its own, a skinned key needs no DISABLED.BMP.
    void aKeysOwnDisabledLookNeedsNoSharedOne() {
        // Without PLAY_DISABLED.BMP the same folder would end the start with a message about
        // DISABLED.BMP, as the start-up tests check.
        DeckFixture windows;
        const QImage playOff = Picture({20, 33}, Qt::darkRed);
        WriteSkin(windows, QStringLiteral("PLAY.BMP"), Picture({20, 33}, Qt::red));
        WriteSkin(windows, QStringLiteral("PLAY_DISABLED.BMP"), playOff);
        windows.Create();
        QVERIFY(Same(windows.deck->btnPlay->DisabledPicture, playOff));
    }

    void aKeyTakesTheSizeOfItsPicture() {
        DeckFixture windows;
        WriteSkin(windows, QStringLiteral("PLAY.BMP"), Picture({24, 30}, Qt::red));
        WriteSkin(windows, QStringLiteral("DISABLED.BMP"), Picture({18, 36}, Qt::blue));
        windows.Create();
        zoka::TfrmMain& deck = *windows.deck;
        // The top left corner stays at (31, 199) whatever the size of the picture. The key takes
        // 24 x 30 from its enabled look, then 18 x 36 from the disabled one, so its geometry
        // changes with its state.
        QCOMPARE(deck.btnPlay->geometry(), QRect(31, 199, 24, 30));
        deck.DisableButton(deck.btnPlay);
        QCOMPARE(deck.btnPlay->geometry(), QRect(31, 199, 18, 36));
    }

    void aDeckPictureOfAnotherSizeKeepsTheWindowSize_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("larger, cut off") << QSize(160, 260);
        QTest::newRow("smaller, black around") << QSize(100, 200);
    }
    void aDeckPictureOfAnotherSizeKeepsTheWindowSize() {
        QFETCH(QSize, size);
        DeckFixture windows;
        const QImage picture = Picture(size, Qt::darkGreen);
        WriteSkin(windows, QStringLiteral("DECK.BMP"), picture);
        QVERIFY(windows.CreateShown());
        zoka::TfrmMain& deck = *windows.deck;
        // The picture is kept at its own size, neither scaled nor cut in the label; the window of
        // 125 x 233 does the cutting.
        QVERIFY(Same(deck.imgDeck->pixmap(), picture));
        QCOMPARE(deck.imgDeck->size(), size);
        QCOMPARE(deck.size(), QSize(125, 233));
        const QImage shown = deck.grab().toImage();
        QCOMPARE(shown.size(), QSize(125, 233));
        // At x = 120 the point lies right of the 100-pixel picture but inside the 125-pixel
        // window. The larger picture covers that point, so the check is skipped there.
        if (size.width() < 125) QCOMPARE(shown.pixelColor(120, 100), QColor(Qt::black));
        // The corner lies on the green diagonal, so equal colours show that the picture starts at
        // the window's top left corner and isn't centred.
        QCOMPARE(shown.pixelColor(0, 0), picture.pixelColor(0, 0));
    }
};

ZOKA_DECK_TEST_MAIN(SkinTest)
#include "skin_test.moc"
