// Skins: pictures in the "Skin" folder of the current folder replace the
// built-in ones, each button on its own.
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include "deck/ep_button.h"
#include "deck/skin.h"
#include "deck_test_support.h"

using zoka::test::DeckFixture;

namespace {

// A picture that no built-in one equals: a diagonal of `colour`.
QImage Picture(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(colour);
    painter.drawLine(0, 0, size.width() - 1, size.height() - 1);
    return image;
}

void WriteSkin(const DeckFixture& windows, const QString& name, const QImage& image) {
    QDir(windows.Folder()).mkpath(QStringLiteral("Skin"));
    QVERIFY(image.save(windows.FilePath(QStringLiteral("Skin/") + name), "BMP"));
}

bool Same(const QPixmap& a, const QPixmap& b) {
    return a.toImage().convertToFormat(QImage::Format_RGB32) == b.toImage().convertToFormat(QImage::Format_RGB32);
}

bool Same(const QPixmap& a, const QImage& b) { return Same(a, QPixmap::fromImage(b)); }

}  // namespace

class SkinTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void withoutASkinFolderEverythingIsBuiltIn() {
        DeckFixture windows;
        windows.Create();
        const QPixmap disabled = zoka::BuiltInBitmap(QStringLiteral("DISABLED"));
        for (zoka::TEpButton* button : windows.deck->Buttons()) {
            QVERIFY(Same(button->EnabledPicture, zoka::BuiltInBitmap(button->objectName())));
            QVERIFY(Same(button->DisabledPicture, disabled));
            QCOMPARE(button->EnabledPicture.size(), QSize(20, 33));
        }
        QVERIFY(Same(windows.deck->imgDeck->pixmap(), zoka::BuiltInBitmap(QStringLiteral("DECK"))));
        // The five built-in looks differ from each other and from disabled.
        QVERIFY(!Same(windows.deck->btnPlay->EnabledPicture, windows.deck->btnStop->EnabledPicture));
        QVERIFY(!Same(windows.deck->btnPlay->EnabledPicture, disabled));
    }

    void aSkinForPlayLeavesTheOtherKeysBuiltIn() {
        DeckFixture windows;
        const QImage play = Picture({20, 33}, Qt::red);
        const QImage disabled = Picture({20, 33}, Qt::blue);
        WriteSkin(windows, QStringLiteral("PLAY.BMP"), play);
        WriteSkin(windows, QStringLiteral("DISABLED.BMP"), disabled);
        windows.Create();
        zoka::TfrmMain& deck = *windows.deck;

        QVERIFY(Same(deck.btnPlay->EnabledPicture, play));
        QVERIFY(Same(deck.btnPlay->DisabledPicture, disabled));
        QVERIFY(Same(deck.btnPlay->pixmap(), play));
        for (zoka::TEpButton* button : {deck.btnRecord, deck.btnStop, deck.btnPause, deck.btnEject}) {
            QVERIFY(Same(button->EnabledPicture, zoka::BuiltInBitmap(button->objectName())));
            QVERIFY(Same(button->DisabledPicture, zoka::BuiltInBitmap(QStringLiteral("DISABLED"))));
        }
        deck.DisableButton(deck.btnPlay);
        QVERIFY(Same(deck.btnPlay->pixmap(), disabled));
    }

    void aKeyTakesTheSizeOfItsPicture() {
        DeckFixture windows;
        WriteSkin(windows, QStringLiteral("PLAY.BMP"), Picture({24, 30}, Qt::red));
        WriteSkin(windows, QStringLiteral("DISABLED.BMP"), Picture({18, 36}, Qt::blue));
        windows.Create();
        zoka::TfrmMain& deck = *windows.deck;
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
        QVERIFY(Same(deck.imgDeck->pixmap(), picture));
        QCOMPARE(deck.imgDeck->size(), size);
        QCOMPARE(deck.size(), QSize(125, 233));
        const QImage shown = deck.grab().toImage();
        QCOMPARE(shown.size(), QSize(125, 233));
        if (size.width() < 125) QCOMPARE(shown.pixelColor(120, 100), QColor(Qt::black));
        QCOMPARE(shown.pixelColor(0, 0), picture.pixelColor(0, 0));
    }
};

ZOKA_DECK_TEST_MAIN(SkinTest)
#include "skin_test.moc"
