// The output box: where it shows, what a report adds, and that a report
// never leaves the focus in the box.
#include <QFontInfo>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "deck_test_support.h"
#include "operations/reporter.h"

using zoka::test::DeckFixture;

// Sends lines and errors to the output box, through the deck or straight to the box, and checks
// its lines, place, visibility and the active window. Each test starts with a DeckFixture of its
// own, and CreateShown has to succeed before the windows are used. The deck's ReportLine and
// ReportError end up in the same box as the box's own ReportLine, so the tests mix them freely.
// Where the place matters, the deck is first moved to a known point.
class OutputBoxTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aReportShowsTheBoxBesideTheDeck() {
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        windows.deck->move(300, 200);
        windows.deck->ReportLine("Processing file:");
        QVERIFY(windows.progress->isVisible());
        // The box stands 125 pixels to the right of the deck's left edge, at the same height: 300
        // + 125 = 425, and 200.
        QCOMPARE(windows.progress->pos(), QPoint(425, 200));
        QCOMPARE(windows.progress->windowTitle(), QStringLiteral("Output box"));
        QCOMPARE(windows.progress->size(), QSize(260, 211));

        // Moved away by the user, it comes back with the next line.
        windows.progress->move(10, 10);
        windows.deck->ReportLine("..File type: EP TAPE");
        QCOMPARE(windows.progress->pos(), QPoint(425, 200));
        QCOMPARE(windows.progress->Lines(), (QStringList{"Processing file:", "..File type: EP TAPE"}));
    }

    void anEmptyTextChangesNothing_data() {
        QTest::addColumn<bool>("boxShown");
        QTest::newRow("box shown") << true;
        QTest::newRow("box hidden") << false;
    }
    // Tries the three forms of an empty text: a null QString, an empty literal and, through the
    // deck, an empty std::string. None may add a line, show, hide or move the box, or change the
    // active window.
    void anEmptyTextChangesNothing() {
        QFETCH(bool, boxShown);
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        zoka::TfrmProgress& box = *windows.progress;
        windows.deck->move(300, 200);
        box.ReportLine("first");
        // Away from its place beside the deck, since a line with text would bring the box back to
        // (425, 200) and so give itself away.
        box.move(10, 10);
        if (!boxShown) box.hide();
        QWidget* const active = QApplication::activeWindow();

        box.ReportLine(QString());
        box.ReportLine("");
        windows.deck->ReportLine(std::string());

        QCOMPARE(box.Lines(), QStringList{"first"});
        QCOMPARE(box.isVisible(), boxShown);
        QCOMPARE(box.pos(), QPoint(10, 10));
        QCOMPARE(QApplication::activeWindow(), active);
    }

    void reportErrorAddsItsMessageAndTheClosingLine_data() {
        QTest::addColumn<uint>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("0") << 0u << "Invalid TAPE file";
        QTest::newRow("1") << 1u << "Can't create TAPE";
        QTest::newRow("2") << 2u << "Can't read TAPE";
        QTest::newRow("3") << 3u << "Can't create WAVE";
        QTest::newRow("4") << 4u << "Can't read WAVE";
        QTest::newRow("5") << 5u << "Can't open MCI";
        // The first code past the known ones; this row and the largest 32-bit value must both give
        // the general message.
        QTest::newRow("6, unknown") << 6u << "Error occured.";
        QTest::newRow("largest, unknown") << 0xFFFFFFFFu << "Error occured.";
    }
    void reportErrorAddsItsMessageAndTheClosingLine() {
        QFETCH(uint, code);
        QFETCH(QString, message);
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        windows.deck->move(300, 200);
        windows.deck->ReportError(code);
        QCOMPARE(windows.progress->Lines(), (QStringList{message, "Process TERMINATED"}));
        QVERIFY(windows.progress->isVisible());
        QCOMPARE(windows.progress->pos(), QPoint(425, 200));
    }

    // Closing only hides the box: its lines stay, and the next report shows it again with the new
    // line after the old. EmptyLog is what removes them.
    void aClosedBoxComesBackWithItsLines() {
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        zoka::TfrmProgress& box = *windows.progress;
        box.ReportLine("before");
        QVERIFY(box.close());
        QVERIFY(box.isHidden());
        box.ReportLine("after");
        QVERIFY(box.isVisible());
        QCOMPARE(box.Lines(), (QStringList{"before", "after"}));
        windows.deck->EmptyLog();
        QVERIFY(box.Lines().isEmpty());
    }

    void aLongLineWrapsButStaysOneLine() {
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        // 15 + 60 + 8 = 83 characters, too wide for the box, with the long run of X giving no
        // space to break at.
        const QString longLine =
            QStringLiteral("....Image file ") + QString(60, QLatin1Char('X')) + QStringLiteral(" written");
        windows.progress->ReportLine(longLine);
        QVERIFY(QTest::qWaitForWindowExposed(windows.progress.get()));
        QCOMPARE(windows.progress->Lines(), QStringList{longLine});
        // Each reported line is one block of the document, however many rows it takes on the
        // screen. Lines() must give it back whole, while the block's layout counts the rows.
        const QTextBlock block = windows.progress->memProgress->document()->firstBlock();
        QTRY_VERIFY(block.layout()->lineCount() > 1);
    }

    // The lines a run routinely adds are read at a glance: at first, with the
    // deck at 1x, each fits on one line of the box.
    void aRoutineLineFitsOnOneLine_data() {
        QTest::addColumn<QString>("line");
        QTest::newRow("playing, few blocks") << "..Block 1 of 21, 4:56 left";
        QTest::newRow("playing, many blocks") << "..Block 21 of 31, 14:56 left";
        QTest::newRow("playing, widest digits") << "..Block 88 of 88, 58:08 left";
        QTest::newRow("recording, a good block") << "....Block 21: data, 16 of 16 chunks good";
    }
    // Checks the width twice: measured with the font, which tells on failure how many pixels are
    // lacking, and then as the box has really laid the line out.
    void aRoutineLineFitsOnOneLine() {
        QFETCH(QString, line);
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        QCOMPARE(windows.deck->DeckScale(), 1);
        windows.deck->ReportLine(line.toStdString());
        QVERIFY(QTest::qWaitForWindowExposed(windows.progress.get()));
        QPlainTextEdit* memo = windows.progress->memProgress;
        // The document keeps its margin free on both sides of the text, so it comes off the width
        // twice: with a margin of 4, that is 8 pixels.
        const int room = memo->viewport()->width() - 2 * static_cast<int>(memo->document()->documentMargin());
        const int needed = QFontMetrics(memo->font()).horizontalAdvance(line);
        QVERIFY2(needed <= room, qPrintable(QStringLiteral("%1 px wanted, %2 px there").arg(needed).arg(room)));
        QTRY_COMPARE(memo->document()->firstBlock().layout()->lineCount(), 1);
    }

    void theLogIsWhiteOnBlack() {
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        windows.progress->ReportLine(QString(40, QLatin1Char('#')));
        QVERIFY(QTest::qWaitForWindowExposed(windows.progress.get()));
        const QImage shown = windows.progress->grab().toImage();
        // The box is 211 pixels high, so this point is near its bottom, far below the short text.
        QCOMPARE(shown.pixelColor(100, 200), QColor(Qt::black));  // below the last line
        bool light = false;                                       // the text, smoothed at its edges
        // One light pixel in the top left corner, where the text begins, is enough. The threshold
        // of 200 leaves room for a font whose strokes never reach full white.
        for (int x = 0; x < 100 && !light; ++x) {
            for (int y = 0; y < 20 && !light; ++y) light = shown.pixelColor(x, y).lightness() > 200;
        }
        QVERIFY(light);
    }

    void theLogCannotBeEditedByTheUser() {
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        windows.progress->ReportLine("line");
        QPlainTextEdit* memo = windows.progress->memProgress;
        QVERIFY(memo->isReadOnly());
        memo->setFocus();
        // The keys are sent to the memo itself, which also has the focus, so only its being
        // read-only can keep the text out.
        QTest::keyClicks(memo, "typed");
        QCOMPARE(windows.progress->Lines(), QStringList{"line"});
    }

    void aReportGivesTheFocusBackToTheDeck() {
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        zoka::TfrmProgress& box = *windows.progress;
        box.ReportLine("first");
        // The box has to be the active window first, or the last check would hold without the
        // report having done anything. Windows change activation in their own time, hence the
        // waits.
        box.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&box));
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&box));
        box.ReportLine("second");
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(windows.deck.get()));
    }

    // While the About box is up the deck is disabled, yet its reports must still get through and
    // show the output box without closing the About box. The error adds two lines, so three are
    // expected.
    void aReportWhileTheAboutBoxIsUpIsStillLogged() {
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        windows.deck->mnuAbout->trigger();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(windows.about.get()));
        windows.deck->ReportLine("<<STOPPED>>");
        windows.deck->ReportError(4);
        QCOMPARE(windows.progress->Lines(), (QStringList{"<<STOPPED>>", "Can't read WAVE", "Process TERMINATED"}));
        QVERIFY(windows.progress->isVisible());
        QVERIFY(windows.about->isVisible());
        QVERIFY(!windows.deck->isEnabled());
    }
};

ZOKA_DECK_TEST_MAIN(OutputBoxTest)
#include "output_box_test.moc"
