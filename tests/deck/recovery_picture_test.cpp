// The picture of a recovery in the deck: its window opens after "Recover a
// recording...", shows the blocks found, and saves the picture as SVG or
// PNG through the temporary folder.
#include "deck/qt/recovery_picture.h"

#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTest>

#include "conversion/block_fixture.h"
#include "support/tape_builder.h"
#include "transport/transport_fixture.h"

using namespace zoka;
using namespace zoka::test;

namespace {

QString Path(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// The middle of the first bar of `cls` ("block good") in `svg`, in the
// picture's own units.
QPointF BarMiddle(const QByteArray& svg, const QString& cls) {
    const QRegularExpression bar(QStringLiteral("<rect class=\"") + cls +
                                 QStringLiteral("\"[^>]* x=\"([0-9.]+)\" y=\"([0-9.]+)\" width=\"([0-9.]+)\" "
                                                "height=\"([0-9.]+)\""));
    const QRegularExpressionMatch match = bar.match(QString::fromUtf8(svg));
    if (!match.hasMatch()) return {-1, -1};
    return {match.captured(1).toDouble() + match.captured(3).toDouble() / 2,
            match.captured(2).toDouble() + match.captured(4).toDouble() / 2};
}

}  // namespace

class RecoveryPictureTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aRecoveryShowsItsPictureWhichSavesAsSvgAndPng() {
        TransportDeck t;
        ModalAnswers answers;
        SignalBuilder signal;
        signal.Level(128, 441).Block(HeaderBlock("SHOWN"), 2000).Level(128, 441);
        WriteFile(t.File("take.wav"), WaveFile(signal.Samples()));
        answers.Files = {Path(t.File("recovered.tap"))};
        QVERIFY(t.deck->RecoveryPictureWindow() == nullptr);

        t.deck->RecoverRecordingFile(Path(t.File("take.wav")));
        QTRY_COMPARE_WITH_TIMEOUT(t.Log().last(), QStringLiteral("Process complete"), 10000);
        RecoveryPicture* window = t.deck->RecoveryPictureWindow();
        QVERIFY(window != nullptr);
        QVERIFY(window->isVisible());
        QVERIFY(window->windowTitle().contains(QStringLiteral("TAKE.WAV")));
        QVERIFY(window->Svg().contains("class=\"block good\" data-start=\"0.0"));

        // SVG: the picture's own text, which Qt SVG reads.
        QString problem;
        QVERIFY2(window->SaveAs(Path(t.File("picture.svg")), problem), qPrintable(problem));
        const Bytes saved = ReadFile(t.File("picture.svg"));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(saved.data()), static_cast<qsizetype>(saved.size())),
                 window->Svg());
        QSvgRenderer renderer(Path(t.File("picture.svg")));
        QVERIFY(renderer.isValid());

        // PNG, chosen in the Save as... dialog: drawn at twice the size, the
        // good block's bar in its colour.
        answers.Files = {Path(t.File("picture.png"))};
        window->btnSave->click();
        QCOMPARE(answers.FileDialogs, 2);
        QVERIFY(answers.MessageTexts.isEmpty());
        QImage png;
        QVERIFY(png.load(Path(t.File("picture.png")), "PNG"));
        QCOMPARE(png.size(), renderer.defaultSize() * 2);
        const QPointF middle = BarMiddle(window->Svg(), QStringLiteral("block good"));
        QVERIFY(middle.x() > 0);
        QCOMPARE(png.pixelColor((middle * 2).toPoint()), QColor(0x3a, 0x9a, 0x3a));

        // Into a folder that is not there: refused, with the reason.
        problem.clear();
        QVERIFY(!window->SaveAs(Path(t.File("nowhere/picture.png")), problem));
        QVERIFY(!problem.isEmpty());
        QVERIFY(!std::filesystem::exists(t.File("nowhere")));

        // The next recovery, of a silence, shows its picture in the same window.
        WriteFile(t.File("second.wav"), WaveFile(Bytes(44100, 128)));
        t.deck->RecoverRecordingFile(Path(t.File("second.wav")));
        QTRY_VERIFY_WITH_TIMEOUT(window->windowTitle().contains(QStringLiteral("SECOND.WAV")), 10000);
        QCOMPARE(t.deck->RecoveryPictureWindow(), window);
        QVERIFY(!window->Svg().contains("class=\"block "));
        QCOMPARE(answers.FileDialogs, 2);
    }
};

int main(int argc, char** argv) { return RunTransportTest<RecoveryPictureTest>(argc, argv); }

#include "recovery_picture_test.moc"
