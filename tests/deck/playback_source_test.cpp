// What a playback sends: a wave file's samples as they lie in the file,
// then silence, read in pieces of any size from any position.
#include <QTemporaryDir>
#include <QTest>

#include "deck/qt/playback_source.h"

namespace {

// "RIFF" header stand-in of 4 bytes, then the samples 1, 2, ... `count`.
QByteArray FileWithSamples(int count) {
    QByteArray file("HEAD");
    for (int n = 1; n <= count; ++n) file.append(static_cast<char>(n));
    return file;
}

QString Write(const QTemporaryDir& folder, const QByteArray& bytes) {
    const QString path = folder.filePath(QStringLiteral("signal.wav"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    file.write(bytes);
    return path;
}

// All of it, `piece` bytes at a time.
QByteArray ReadAll(zoka::PlaybackSource& source, qint64 piece) {
    QByteArray all;
    while (!source.atEnd()) {
        const QByteArray got = source.read(piece);
        if (got.isEmpty()) break;
        all += got;
    }
    return all;
}

}  // namespace

class PlaybackSourceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void samplesThenSilenceInPiecesOfAnySize_data() {
        QTest::addColumn<int>("samples");        // in the file
        QTest::addColumn<qint64>("length");      // asked for
        QTest::addColumn<qint64>("piece");       // read at a time
        QTest::addColumn<QByteArray>("played");  // without the 3 bytes of silence
        const QByteArray tenSamples = FileWithSamples(10).mid(4);
        QTest::newRow("whole, in one piece") << 10 << qint64(10) << qint64(100) << tenSamples;
        QTest::newRow("byte by byte") << 10 << qint64(10) << qint64(1) << tenSamples;
        QTest::newRow("pieces across the end") << 10 << qint64(10) << qint64(4) << tenSamples;
        QTest::newRow("part of the file") << 10 << qint64(6) << qint64(4) << tenSamples.left(6);
        QTest::newRow("more asked than there is") << 10 << qint64(50) << qint64(7) << tenSamples;
        QTest::newRow("no samples at all") << 0 << qint64(10) << qint64(2) << QByteArray();
    }
    void samplesThenSilenceInPiecesOfAnySize() {
        QFETCH(int, samples);
        QFETCH(qint64, length);
        QFETCH(qint64, piece);
        QFETCH(QByteArray, played);
        QTemporaryDir folder;
        zoka::PlaybackSource source;
        QString error;
        QVERIFY(source.Load(Write(folder, FileWithSamples(samples)), 4, length, 3, char(0x80), error));
        QCOMPARE(source.size(), played.size() + 3);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QCOMPARE(ReadAll(source, piece), played + QByteArray(3, char(0x80)));

        // Played again from the start.
        source.close();
        QVERIFY(source.open(QIODevice::ReadOnly));
        QVERIFY(source.seek(played.size() / 2));
        QCOMPARE(ReadAll(source, piece), played.mid(played.size() / 2) + QByteArray(3, char(0x80)));
    }

    void aFileThatCantBeReadGivesItsError() {
        zoka::PlaybackSource source;
        QString error;
        QVERIFY(!source.Load(QStringLiteral("/no/such/folder/signal.wav"), 44, 100, 3, 0, error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(source.size(), qint64(0));
    }

    // Unloaded, the file can be written anew and loaded again.
    void unloadLetsTheFileGo() {
        QTemporaryDir folder;
        zoka::PlaybackSource source;
        QString error;
        const QString path = Write(folder, FileWithSamples(20));
        QVERIFY(source.Load(path, 4, 20, 0, 0, error));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QCOMPARE(source.read(2), QByteArray("\x01\x02"));
        source.Unload();
        QVERIFY(!source.isOpen());
        QCOMPARE(Write(folder, FileWithSamples(5)), path);
        QVERIFY(source.Load(path, 4, 20, 1, char(0x80), error));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QCOMPARE(ReadAll(source, 64), QByteArray("\x01\x02\x03\x04\x05\x80"));
    }
};

QTEST_APPLESS_MAIN(PlaybackSourceTest)
#include "playback_source_test.moc"
