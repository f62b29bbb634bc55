// Help: "Welcome" opens the contents topic, "Contents" the topics dialog
// with its contents, index and search; every link leads to a topic.
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>

#include "deck/qt/help.h"
#include "deck_test_support.h"

using zoka::HelpTopics;
using zoka::test::DeckFixture;

namespace {

// Only a visible window counts. A closed help window may still exist as an object, and the tests
// take null to mean that no help is on screen.
zoka::HelpWindow* OpenHelpWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* help = qobject_cast<zoka::HelpWindow*>(window); help && help->isVisible()) return help;
    }
    return nullptr;
}

// Works like OpenHelpWindow, so a dialog that has hidden itself after showing a topic isn't found.
zoka::HelpTopicsDialog* OpenTopicsDialog() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* topics = qobject_cast<zoka::HelpTopicsDialog*>(window); topics && topics->isVisible()) return topics;
    }
    return nullptr;
}

// The match is on the full resource path, such as ":/help/" followed by the page's file name. An
// empty result means there is no such topic, which works as a signal only because every topic must
// have a title.
QString TitleOf(const QString& file) {
    for (const zoka::HelpTopic& topic : HelpTopics()) {
        if (topic.File == file) return topic.Title;
    }
    return {};
}

}  // namespace

// The tests check the topic data first and then the windows that show it. Tests that open a help
// window close it again, so that a later OpenHelpWindow call finds only what its own test opened.
class HelpTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyTopicHasATitleKeywordsAndText() {
        // The topics dialog test picks the second topic, so there must be at least two.
        QVERIFY(HelpTopics().size() >= 2);
        // The first topic is the one that Welcome opens, so its place in the list matters.
        QCOMPARE(HelpTopics().front().Title, QStringLiteral("Welcome to ZOKA"));
        for (const zoka::HelpTopic& topic : HelpTopics()) {
            QVERIFY2(!topic.Title.isEmpty(), qPrintable(topic.File));
            QVERIFY2(!topic.Keywords.isEmpty(), qPrintable(topic.File));
            QVERIFY2(topic.Text.size() > 100, qPrintable(topic.File));
        }
    }

    void everyLinkBetweenTopicsLeadsToATopic() {
        // Captures what stands between the quotes of each href. The target is then looked up as it
        // is: "page.html#part" would be searched for with its "#part" and fail, so links between
        // topics must be plain file names.
        static const QRegularExpression link(QStringLiteral("href=\"([^\"]+)\""));
        for (const zoka::HelpTopic& topic : HelpTopics()) {
            QFile page(topic.File);
            QVERIFY(page.open(QIODevice::ReadOnly));
            const QString html = QString::fromUtf8(page.readAll());
            for (const QRegularExpressionMatch& match : link.globalMatch(html)) {
                const QString target = match.captured(1);
                if (target.contains(QLatin1Char(':'))) continue;  // an address on the web
                QVERIFY2(!TitleOf(QStringLiteral(":/help/") + target).isEmpty(),
                         qPrintable(topic.File + QStringLiteral(" -> ") + target));
            }
        }
    }

    void everyPictureATopicShowsIsThere() {
        static const QRegularExpression picture(QStringLiteral("src=\"([^\"]+)\""));
        // Counted so that the test can't pass by finding no pictures at all, for example if the
        // pages wrote src in a form the pattern doesn't match.
        int pictures = 0;
        for (const zoka::HelpTopic& topic : HelpTopics()) {
            QFile page(topic.File);
            QVERIFY(page.open(QIODevice::ReadOnly));
            const QString html = QString::fromUtf8(page.readAll());
            for (const QRegularExpressionMatch& match : picture.globalMatch(html)) {
                // Among the deck's resources, and drawn as the help window draws it.
                const QImage image(QStringLiteral(":/help/") + match.captured(1));
                QVERIFY2(!image.isNull(), qPrintable(topic.File + QStringLiteral(" -> ") + match.captured(1)));
                ++pictures;
            }
        }
        // The picture of a recovery, on the page about hard recordings.
        QVERIFY(pictures >= 1);
    }

    void welcomeOpensTheContentsTopic() {
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        QTest::keyClick(windows.deck.get(), Qt::Key_F1);
        zoka::HelpWindow* help = OpenHelpWindow();
        QVERIFY(help != nullptr);
        QCOMPARE(help->CurrentTopic(), HelpTopics().front().File);
        QVERIFY(help->Browser()->toPlainText().contains(QStringLiteral("Welcome to ZOKA")));

        // The first link, chosen with the keyboard, opens its topic here.
        QTest::keyClick(help->Browser(), Qt::Key_Tab);
        QTest::keyClick(help->Browser(), Qt::Key_Return);
        QCOMPARE(TitleOf(help->CurrentTopic()), QStringLiteral("Connecting the Enterprise 128 to the sound card"));
        help->close();
    }

    void escClosesTheHelpWindow() {
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        QTest::keyClick(windows.deck.get(), Qt::Key_F1);
        zoka::HelpWindow* help = OpenHelpWindow();
        QVERIFY(help != nullptr);
        help->activateWindow();
        // Activation is carried out by the window system and takes a moment, and a widget gets the
        // keyboard focus only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(help));
        // Wherever the focus is inside it.
        help->Browser()->setFocus();
        // The key goes to the text browser, not to the window, so Esc must work even when a child
        // widget receives it first.
        QTest::keyClick(help->Browser(), Qt::Key_Escape);
        QVERIFY(!help->isVisible());
        QVERIFY(OpenHelpWindow() == nullptr);

        // Welcome brings it back.
        windows.deck->mnuWelcome->trigger();
        // The same pointer comes back, so closing only hides the window and Welcome shows it
        // again.
        QCOMPARE(OpenHelpWindow(), help);
        help->close();
    }

    void contentsOpensTheTopicsDialog() {
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        windows.deck->mnuContents->trigger();
        zoka::HelpTopicsDialog* topics = OpenTopicsDialog();
        QVERIFY(topics != nullptr);
        QCOMPARE(topics->Tabs()->count(), 3);
        QCOMPARE(topics->Tabs()->tabText(0), QStringLiteral("Contents"));
        QCOMPARE(topics->Tabs()->tabText(1), QStringLiteral("Index"));
        QCOMPARE(topics->Tabs()->tabText(2), QStringLiteral("Search"));
        QCOMPARE(topics->ContentsList()->count(), HelpTopics().size());

        // Rows follow the order of HelpTopics, so row 1 must open the topic at index 1.
        topics->ContentsList()->setCurrentRow(1);
        topics->DisplaySelected();
        zoka::HelpWindow* help = OpenHelpWindow();
        QVERIFY(help != nullptr);
        QCOMPARE(help->CurrentTopic(), HelpTopics().at(1).File);
        // Showing a topic also puts the topics dialog away.
        QVERIFY(!topics->isVisible());
        help->close();
    }

    void theIndexFindsAKeywordByItsFirstLetters() {
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        windows.deck->mnuContents->trigger();
        zoka::HelpTopicsDialog* topics = OpenTopicsDialog();
        QVERIFY(topics != nullptr);
        topics->Tabs()->setCurrentIndex(1);
        // Typed in capitals to find a keyword in small letters, so the index must ignore case.
        // Nothing is clicked: the filter itself has to make the match the current item.
        QTest::keyClicks(topics->IndexFilter(), "DISAB");
        QVERIFY(topics->IndexList()->currentItem() != nullptr);
        QCOMPARE(topics->IndexList()->currentItem()->text(), QStringLiteral("disabled.bmp"));
        // The same call as on the Contents tab, but now the Index tab is in front and its current
        // keyword decides the topic.
        topics->DisplaySelected();
        QCOMPARE(TitleOf(OpenHelpWindow()->CurrentTopic()), QStringLiteral("Skins: your own deck pictures"));
        OpenHelpWindow()->close();
    }

    void searchFindsTheTopicsHoldingEveryWord_data() {
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("expectedTitle");
        QTest::newRow("one word") << "cable"
                                  << "Connecting the Enterprise 128 to the sound card";
        QTest::newRow("two words, any case") << "DISABLED.bmp capitals"
                                             << "Skins: your own deck pictures";
        QTest::newRow("a page of its own") << "drop WAV"
                                           << "Opening tapes from the desktop";
        // An empty title stands for a search that must find nothing.
        QTest::newRow("nothing") << "xylophone"
                                 << "";
    }
    // Where a title is expected, it only has to be among the results, because other topics may
    // hold the same words. Where none is expected, the list must be empty.
    void searchFindsTheTopicsHoldingEveryWord() {
        QFETCH(QString, words);
        QFETCH(QString, expectedTitle);
        QStringList titles;
        for (const zoka::HelpTopic* topic : zoka::SearchHelp(words)) titles << topic->Title;
        if (expectedTitle.isEmpty()) {
            QCOMPARE(titles, QStringList{});
        } else {
            QVERIFY2(titles.contains(expectedTitle), qPrintable(titles.join(QStringLiteral(" | "))));
        }
    }
};

ZOKA_DECK_TEST_MAIN(HelpTest)
#include "help_test.moc"
