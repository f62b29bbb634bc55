// The deck window: keys and their menu twins, shortcuts, press and
// release, speed marks, hiding the output box, the About box, dragging,
// minimising, "Close" and the hand-over to a running copy.
#include <filesystem>
#include <fstream>

#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "deck/qt/ep_button.h"
#include "deck/qt/wave_device.h"
#include "deck_test_support.h"

using zoka::TapeSpeed;
using zoka::TEpButton;
using zoka::test::DeckFixture;

// Lets the _data functions below keep a Qt::MouseButton in a column and QFETCH it back. The macro
// specialises a Qt template, so it has to stand outside every namespace and before the first use.
Q_DECLARE_METATYPE(Qt::MouseButton)

namespace {

// How the deck is closed: "Close" in the menu, its key, or the window
// closed by the platform (its close button, the session ending).
enum class ClosedBy { Menu, Shortcut, Window };

// Finds a key by its objectName, or returns nullptr when none matches. The shortcut test hands the
// result straight to DisableButton, so the names in its rows must be exactly those of the keys.
TEpButton* ButtonNamed(zoka::TfrmMain& deck, const QString& name) {
    for (TEpButton* button : deck.Buttons()) {
        if (button->objectName() == name) return button;
    }
    return nullptr;
}

// Compares the pixels, not the pixmap objects, and the sizes with them. It therefore holds only
// while the deck is at 1x. A fresh deck is at 1x on a screen 720 high, since 2x would need 466
// pixels and five eighths of 720 is 450.
bool ShowsPicture(const TEpButton& button, const QPixmap& picture) {
    return button.pixmap().toImage() == picture.toImage();
}

// "caption [shortcut] (checked) {default}" for every item, submenus indented.
void Describe(const QMenu& menu, const QString& indent, QStringList& out) {
    for (QAction* item : menu.actions()) {
        if (item->isSeparator()) {
            out << indent + QStringLiteral("-");
            continue;
        }
        QString line = indent + item->text();
        // toString() without a format gives the portable text, so the list reads "Ctrl+R" on each
        // platform.
        if (!item->shortcut().isEmpty()) line += QStringLiteral(" [") + item->shortcut().toString() + QLatin1Char(']');
        if (item->isCheckable()) line += item->isChecked() ? QStringLiteral(" (x)") : QStringLiteral(" ( )");
        if (menu.defaultAction() == item) line += QStringLiteral(" {default}");
        out << line;
        // The item's own line is already out, so a submenu follows its caption two blanks deeper.
        // A submenu without items adds nothing after that line.
        if (item->menu() != nullptr) Describe(*item->menu(), indent + QStringLiteral("  "), out);
    }
}

// Mouse events through the deck's window, as the platform delivers them:
// to the control under the pointer, or to the one holding the mouse.
void Press(QWidget& window, Qt::MouseButton button, QPoint at) {
    // windowHandle() is null until the widget has a native window, so a test that uses these
    // helpers has to call CreateShown() first. The point counts from the window's top left corner:
    // when the deck moves, the same point means another place on the screen.
    QTest::mousePress(window.windowHandle(), button, {}, at);
}
void Release(QWidget& window, Qt::MouseButton button, QPoint at) {
    QTest::mouseRelease(window.windowHandle(), button, {}, at);
}
void MoveTo(QWidget& window, QPoint at) { QTest::mouseMove(window.windowHandle(), at); }
void Click(QWidget& window, Qt::MouseButton button, QPoint at) {
    Press(window, button, at);
    Release(window, button, at);
}

}  // namespace

// Receives the addresses that the deck asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> Opened;

public Q_SLOTS:
    // Has to stay a slot that takes one QUrl, because QDesktopServices finds it by the name "Open"
    // while the program runs and not through a pointer that the compiler checks.
    void Open(const QUrl& url) { Opened << url; }
};

// QTest runs each private slot as a test, and a slot ending in _data fills the rows for its
// namesake. Each test builds its own DeckFixture, so windows and current folder start afresh for
// each row. The settings do not: they last for the whole run, and a test that needs a value absent
// must remove it.
class DeckWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The keys are 20 wide and 21 apart, so "left" goes from 10 in steps of 21 to 94, with one
    // free pixel between neighbours. The tip of a disabled key also gives the reason after the
    // colon.
    void freshDeckEnablesExactlyRecordAndPlay_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("left");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("tip");
        QTest::newRow("RECORD") << "RECORD" << 10 << true << "RECORD";
        QTest::newRow("PLAY") << "PLAY" << 31 << true << "PLAY";
        QTest::newRow("STOP") << "STOP" << 52 << false << "STOP: nothing is playing or recording";
        QTest::newRow("PAUSE") << "PAUSE" << 73 << false << "PAUSE: nothing is playing or recording";
        QTest::newRow("EJECT") << "EJECT" << 94 << false << "EJECT: no tape in the deck";
    }
    void freshDeckEnablesExactlyRecordAndPlay() {
        QFETCH(QString, name);
        QFETCH(int, left);
        QFETCH(bool, enabled);
        QFETCH(QString, tip);
        DeckFixture windows;
        windows.Create();
        TEpButton* button = ButtonNamed(*windows.deck, name);
        // QVERIFY leaves the test function when it fails, so a wrong name ends here and the lines
        // below never use a null pointer.
        QVERIFY(button != nullptr);
        QCOMPARE(button->isEnabled(), enabled);
        QCOMPARE(button->mnuItem->isEnabled(), enabled);
        QVERIFY(ShowsPicture(*button, enabled ? button->EnabledPicture : button->DisabledPicture));
        QCOMPARE(button->geometry(), QRect(left, 199, 20, 33));
        QCOMPARE(button->toolTip(), tip);
        if (enabled) QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    }

    // Uses Create() and not CreateShown(), so this is the state that the constructors leave,
    // before the first show or activation can change it.
    void freshDeckState() {
        DeckFixture windows;
        windows.Create();
        zoka::TfrmMain& deck = *windows.deck;
        QCOMPARE(deck.size(), QSize(125, 233));
        QVERIFY(deck.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(deck.imgDeck->pixmap().size(), QSize(125, 233));
        // isHidden() tells whether the field itself was hidden. !isVisible() would prove nothing
        // here, because no child of a window that is not shown yet is visible.
        QVERIFY(deck.txtInput->isHidden());
        QCOMPARE(deck.txtInput->geometry(), QRect(11, 107, 103, 17));
        QCOMPARE(deck.Speed(), TapeSpeed::Normal);
        QVERIFY(deck.RebuildAudio);
        QVERIFY(!deck.OutputHidden);
        QVERIFY(windows.progress->isHidden());
        QVERIFY(windows.about->isHidden());
        QVERIFY(deck.plyWave->FileName.isEmpty());
        QCOMPARE(deck.Transport().State(), zoka::RunState::Idle);
        const std::string temp = deck.TempDir();
        // Has to come before the next check, since back() on an empty string is undefined. The
        // slash at the end is part of the contract: callers append a file name directly, as the
        // "Close" test does with "~zokamp.wav".
        QVERIFY(!temp.empty());
        QCOMPARE(temp.back(), '/');
        QVERIFY(std::filesystem::is_directory(temp));
        // The path is built on the folder that Create() makes current before it constructs the
        // deck. A deck constructed before that change of folder would look elsewhere.
        QCOMPARE(deck.HelpFile, QDir(windows.Folder()).filePath(QStringLiteral("ZOKA.hlp")));
    }

    // Walks the popup menu of a deck on which nothing was clicked, so the marks are the starting
    // ones: Normal speed, 1x and the output box not hidden. A new item, another shortcut or a
    // changed order needs the same change in the list below.
    void menuListsEveryItemInOrder() {
        DeckFixture windows;
        windows.Create();
        QStringList items;
        Describe(*windows.deck->mnuPopup, QString(), items);
        const QStringList expected = {
            "Commands",
            "  RECORD [Ctrl+R]",
            "  PLAY [Ctrl+P]",
            "  STOP [Ctrl+S]",
            "  PAUSE [Ctrl+U]",
            "  EJECT [Ctrl+E]",
            "Play from",
            "Conversion",
            "  Extract a .TAP file",
            "  Build a .TAP file",
            "  Recover a recording...",
            "Settings",
            "  Speed",
            "    Half [Ctrl+H] ( )",
            "    Normal [Ctrl+N] (x)",
            "    Max [Ctrl+M] ( )",
            "  Size",
            "    1x (x)",
            "    2x ( )",
            "    3x ( )",
            "  Sound output",
            "  Sound input",
            "  Hide output box ( )",
            "Help",
            "  Welcome [F1]",
            "  Contents",
            "  -",
            "  ZOKA Home Page",
            "  -",
            "  About...",
            "-",
            "Minimize",
            "-",
            "Close [Ctrl+X] {default}",
        };
        QCOMPARE(items, expected);
    }

    void enablingAndDisablingMirrorTheMenuItem() {
        DeckFixture windows;
        windows.Create();
        zoka::TfrmMain& deck = *windows.deck;
        // On a fresh deck PLAY is enabled and STOP is not, so both calls change something. Key,
        // menu item, picture and cursor are then checked together, because they must not drift
        // apart.
        deck.DisableButton(deck.btnPlay);
        deck.EnableButton(deck.btnStop);
        deck.EnableButton(deck.btnStop);  // again: the same state
        QVERIFY(!deck.btnPlay->isEnabled());
        QVERIFY(!deck.btnPlay->mnuItem->isEnabled());
        QVERIFY(ShowsPicture(*deck.btnPlay, deck.btnPlay->DisabledPicture));
        QCOMPARE(deck.btnPlay->cursor().shape(), Qt::ForbiddenCursor);
        QVERIFY(deck.btnStop->isEnabled());
        QVERIFY(deck.btnStop->mnuItem->isEnabled());
        QVERIFY(ShowsPicture(*deck.btnStop, deck.btnStop->EnabledPicture));
        QCOMPARE(deck.btnStop->cursor().shape(), Qt::PointingHandCursor);
    }

    // The id is the number that WatchedDeck notes for the action, 1 for RECORD to 5 for EJECT. The
    // key is kept as an int and cast back where it is pressed.
    void shortcutRunsTheActionOnlyWhileTheKeyIsEnabled_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("id");
        QTest::newRow("RECORD") << "RECORD" << int{Qt::Key_R} << 1;
        QTest::newRow("PLAY") << "PLAY" << int{Qt::Key_P} << 2;
        QTest::newRow("STOP") << "STOP" << int{Qt::Key_S} << 3;
        QTest::newRow("PAUSE") << "PAUSE" << int{Qt::Key_U} << 4;
        QTest::newRow("EJECT") << "EJECT" << int{Qt::Key_E} << 5;
    }
    void shortcutRunsTheActionOnlyWhileTheKeyIsEnabled() {
        QFETCH(QString, name);
        QFETCH(int, key);
        QFETCH(int, id);
        DeckFixture windows;
        // Shortcuts work only in the active window, so the deck must be shown and active before
        // the first key press.
        QVERIFY(windows.CreateShown());
        zoka::test::WatchedDeck& deck = *windows.deck;
        TEpButton* button = ButtonNamed(deck, name);

        deck.DisableButton(button);
        QTest::keyClick(&deck, static_cast<Qt::Key>(key), Qt::ControlModifier);
        QCOMPARE(deck.Actions, std::vector<int>{});

        deck.EnableButton(button);
        QTest::keyClick(&deck, static_cast<Qt::Key>(key), Qt::ControlModifier);
        // One entry proves two things: the keys do reach the deck, so the empty list above was not
        // just a lost key press, and the press on the disabled key was dropped instead of being
        // run later.
        QCOMPARE(deck.Actions, std::vector<int>{id});
    }

    void pressAndReleaseRunTheActionOnce_data() {
        QTest::addColumn<Qt::MouseButton>("mouseButton");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("right") << Qt::RightButton;
        QTest::newRow("middle") << Qt::MiddleButton;
    }
    void pressAndReleaseRunTheActionOnce() {
        QFETCH(Qt::MouseButton, mouseButton);
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        zoka::test::WatchedDeck& deck = *windows.deck;
        const QPoint inside(10, 10);

        // PLAY stands at (31, 199), so the press falls on (41, 209) of the window. The key moves
        // one pixel right and down while held, to (32, 200), and the action waits for the release.
        Press(deck, mouseButton, deck.btnPlay->pos() + inside);
        QCOMPARE(deck.btnPlay->pos(), QPoint(32, 200));  // pressed look
        QCOMPARE(deck.Actions, std::vector<int>{});
        QVERIFY(!deck.Dragging);

        // Whatever the menu does, the action must have run before it opens.
        bool ranBeforeMenu = false;
        // The lambda looks at the actions at the moment the menu is about to open. Checking after
        // the release could not tell which of the two came first.
        QObject::connect(deck.mnuPopup, &QMenu::aboutToShow, &deck,
                         [&] { ranBeforeMenu = deck.Actions == std::vector<int>{2}; });
        // Counts from the pressed place, so the release at (42, 210) is over the same spot of the
        // moved key.
        Release(deck, mouseButton, QPoint(32, 200) + inside);
        QCOMPARE(deck.btnPlay->pos(), QPoint(31, 199));
        QCOMPARE(deck.Actions, std::vector<int>{2});
        if (mouseButton == Qt::RightButton) {
            // The menu may open only after Release() has returned, so this waits for it. It is
            // closed again because an open popup would take the mouse and keyboard from what
            // follows.
            QTRY_VERIFY(deck.mnuPopup->isVisible());
            QVERIFY(ranBeforeMenu);
            deck.mnuPopup->close();
        } else {
            QVERIFY(!deck.mnuPopup->isVisible());
        }
    }

    // The key that was pressed holds the mouse until the release, wherever that falls. The press
    // alone decides which action runs, and the key goes back to (10, 199) although the pointer has
    // left it.
    void releaseOutsideTheKeyStillRunsTheAction() {
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        zoka::test::WatchedDeck& deck = *windows.deck;
        Press(deck, Qt::LeftButton, deck.btnRecord->pos() + QPoint(5, 5));
        Release(deck, Qt::LeftButton, QPoint(100, 20));  // over the name plate
        QCOMPARE(deck.Actions, std::vector<int>{1});
        QCOMPARE(deck.btnRecord->pos(), QPoint(10, 199));
    }

    // Disabling a key in the middle of a press has to cancel its action and must not leave it one
    // pixel off. The place is checked only after the release, so the test does not say at which of
    // the two steps the key goes back.
    void keyDisabledWhileHeldReturnsToItsPlace() {
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        zoka::test::WatchedDeck& deck = *windows.deck;
        Press(deck, Qt::LeftButton, deck.btnPlay->pos() + QPoint(5, 5));
        deck.DisableButton(deck.btnPlay);
        Release(deck, Qt::LeftButton, QPoint(36, 204));
        QCOMPARE(deck.btnPlay->pos(), QPoint(31, 199));
        QCOMPARE(deck.Actions, std::vector<int>{});
    }

    void pressOnADisabledKeyDragsTheDeck() {
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        zoka::test::WatchedDeck& deck = *windows.deck;
        deck.move(300, 200);
        // STOP is disabled on a fresh deck, so it does not take the press and the deck does. The
        // point is (57, 204) in the deck, and GrabX and GrabY keep it for the whole drag.
        const QPoint onStop = deck.btnStop->pos() + QPoint(5, 5);
        Press(deck, Qt::LeftButton, onStop);
        QVERIFY(deck.Dragging);
        QCOMPARE(QPoint(deck.GrabX, deck.GrabY), onStop);
        // The deck moves by the pointer's distance from the grabbed point: from (300, 200) by (40,
        // -30) to (340, 170).
        MoveTo(deck, onStop + QPoint(40, -30));
        QCOMPARE(deck.pos(), QPoint(340, 170));
        Release(deck, Qt::LeftButton, onStop);  // the pointer moved with the deck
        QVERIFY(!deck.Dragging);
        QCOMPARE(deck.btnStop->pos(), QPoint(52, 199));
        QCOMPARE(deck.Actions, std::vector<int>{});
    }

    void onlyTheLeftButtonDrags_data() {
        QTest::addColumn<Qt::MouseButton>("mouseButton");
        QTest::addColumn<bool>("drags");
        QTest::newRow("left") << Qt::LeftButton << true;
        QTest::newRow("right") << Qt::RightButton << false;
        QTest::newRow("middle") << Qt::MiddleButton << false;
    }
    void onlyTheLeftButtonDrags() {
        QFETCH(Qt::MouseButton, mouseButton);
        QFETCH(bool, drags);
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        zoka::TfrmMain& deck = *windows.deck;
        deck.move(300, 200);
        Press(deck, mouseButton, QPoint(60, 20));
        deck.mnuPopup->close();  // a right press opens the menu
        QCOMPARE(deck.Dragging, drags);
        MoveTo(deck, QPoint(90, 50));
        QCOMPARE(deck.pos(), drags ? QPoint(330, 230) : QPoint(300, 200));
        // The pointer is at (390, 250) on the screen in each row. Taking away the deck's position
        // gives (60, 20) if the deck followed, which is the grabbed point again, and (90, 50) if
        // it stayed.
        Release(deck, mouseButton, QPoint(390, 250) - deck.pos());
        QVERIFY(!deck.Dragging);
    }

    // From (300, 200), moving by -290 would leave the deck at x 10, and moving by -185 at y 15;
    // both are near enough to snap to 0. The moves of 5000 go far beyond the screen and must end
    // at its edge. The last row is far from the edges and must not snap.
    void dragSnapsToTheScreenEdgesWithTheOutputBox_data() {
        QTest::addColumn<QPoint>("moveBy");
        QTest::addColumn<bool>("boxShown");
        QTest::addColumn<QString>("edge");
        QTest::newRow("near the left edge") << QPoint(-290, 0) << false << "left";
        QTest::newRow("near the top edge") << QPoint(0, -185) << false << "top";
        QTest::newRow("near the right edge, box hidden") << QPoint(5000, 0) << false << "right";
        QTest::newRow("near the right edge, box shown") << QPoint(5000, 0) << true << "right";
        QTest::newRow("near the bottom edge, box shown") << QPoint(0, 5000) << true << "bottom";
        QTest::newRow("in the middle, box shown") << QPoint(30, 40) << true << "none";
    }
    void dragSnapsToTheScreenEdgesWithTheOutputBox() {
        QFETCH(QPoint, moveBy);
        QFETCH(bool, boxShown);
        QFETCH(QString, edge);
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        zoka::TfrmMain& deck = *windows.deck;
        zoka::TfrmProgress& box = *windows.progress;
        const QRect screen = deck.screen()->geometry();
        deck.move(300, 200);
        if (boxShown) {
            box.ReportLine("a line");
            // The box's frame is known only once the window system has shown it, and the checks on
            // the right edge use frameGeometry().
            QVERIFY(QTest::qWaitForWindowExposed(&box));
        }

        const QPoint grab(60, 20);
        Press(deck, Qt::LeftButton, grab);
        MoveTo(deck, grab + moveBy);
        // The pointer stays where the move left it, on the screen.
        Release(deck, Qt::LeftButton, QPoint(300, 200) + grab + moveBy - deck.pos());

        if (edge == "left") QCOMPARE(deck.pos(), QPoint(0, 200));
        if (edge == "top") QCOMPARE(deck.pos(), QPoint(300, 0));
        if (edge == "right") {
            // The box stands to the right of the deck, so when it is shown its edge is the outer
            // one and the deck stops earlier to leave room. right() is the last column inside a
            // rectangle, for the window and the screen alike, so the two compare without a
            // correction.
            const int outerRight = boxShown ? box.frameGeometry().right() : deck.frameGeometry().right();
            QCOMPARE(outerRight, screen.right());
            QCOMPARE(deck.y(), 200);
        }
        if (edge == "bottom") {
            QCOMPARE(deck.frameGeometry().bottom(), screen.bottom());
            QCOMPARE(deck.x(), 300);
        }
        if (edge == "none") QCOMPARE(deck.pos(), QPoint(330, 240));
        if (boxShown) QCOMPARE(box.pos(), deck.pos() + QPoint(125, 0));
    }

    void speedItemsKeepExactlyOneMark_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<bool>("rebuild");
        QTest::newRow("Half while Normal") << "Normal"
                                           << "Half" << true;
        QTest::newRow("Max while Normal") << "Normal"
                                          << "Max" << true;
        QTest::newRow("Normal while Half") << "Half"
                                           << "Normal" << true;
        QTest::newRow("Half while Max") << "Max"
                                        << "Half" << true;
        QTest::newRow("Normal again") << "Normal"
                                      << "Normal" << false;
        QTest::newRow("Max again") << "Max"
                                   << "Max" << false;
    }
    void speedItemsKeepExactlyOneMark() {
        QFETCH(QString, before);
        QFETCH(QString, clicked);
        QFETCH(bool, rebuild);
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        zoka::TfrmMain& deck = *windows.deck;
        auto item = [&](const QString& name) {
            return name == "Half" ? deck.mnuHalf : name == "Max" ? deck.mnuMax : deck.mnuNormal;
        };
        // Sets the starting speed through the menu. RebuildAudio is then cleared by hand because
        // it is true on a fresh deck, and only the second trigger may be what sets it.
        item(before)->trigger();
        deck.RebuildAudio = false;

        item(clicked)->trigger();

        QCOMPARE(deck.RebuildAudio, rebuild);
        for (QAction* speed : {deck.mnuHalf, deck.mnuNormal, deck.mnuMax}) {
            // Triggering a checkable action normally flips its mark. Choosing the current speed
            // again must therefore not leave the three items without one, which the "again" rows
            // check.
            QCOMPARE(speed->isChecked(), speed == item(clicked));
        }
        const TapeSpeed expected = clicked == "Half"  ? TapeSpeed::Half
                                   : clicked == "Max" ? TapeSpeed::Max
                                                      : TapeSpeed::Normal;
        QCOMPARE(deck.Speed(), expected);
    }

    void speedShortcutsWork() {
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        zoka::TfrmMain& deck = *windows.deck;
        QTest::keyClick(&deck, Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(deck.Speed(), TapeSpeed::Half);
        QTest::keyClick(&deck, Qt::Key_M, Qt::ControlModifier);
        QCOMPARE(deck.Speed(), TapeSpeed::Max);
        QTest::keyClick(&deck, Qt::Key_M, Qt::ControlModifier);
        QCOMPARE(deck.Speed(), TapeSpeed::Max);
        QVERIFY(!deck.mnuHalf->isChecked());
        QVERIFY(!deck.mnuNormal->isChecked());
    }

    void hideOutputBoxTogglesTheBoxAndAbout() {
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        zoka::TfrmMain& deck = *windows.deck;
        zoka::TfrmProgress& box = *windows.progress;
        deck.move(300, 200);

        deck.mnuHide->trigger();
        QVERIFY(deck.OutputHidden);
        QVERIFY(deck.mnuHide->isChecked());
        QVERIFY(!deck.mnuAbout->isEnabled());
        QVERIFY(box.isHidden());

        // A line reported while the box is hidden is stored but must not open it. The second
        // trigger then shows the box with that line, at x 300 + 125 = 425, directly beside the
        // deck.
        deck.ReportLine("kept while hidden");
        QVERIFY(box.isHidden());

        deck.mnuHide->trigger();
        QVERIFY(!deck.OutputHidden);
        QVERIFY(!deck.mnuHide->isChecked());
        QVERIFY(deck.mnuAbout->isEnabled());
        QVERIFY(box.isVisible());
        QCOMPARE(box.pos(), QPoint(425, 200));
        QCOMPARE(box.Lines(), QStringList{"kept while hidden"});
    }

    // A fresh box stays hidden until something is reported. Unhiding is a request by the user and
    // shows it even when empty.
    void unhidingShowsTheBoxEvenWithNothingReported() {
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        windows.deck->mnuHide->trigger();
        windows.deck->mnuHide->trigger();
        QVERIFY(windows.progress->isVisible());
        QVERIFY(windows.progress->Lines().isEmpty());
    }

    void aboutBoxTakesTheDeckAndGivesItBack_data() {
        QTest::addColumn<QString>("dismiss");
        QTest::newRow("OK") << "OK";
        QTest::newRow("closed by the title bar") << "close";
        QTest::newRow("Escape") << "Escape";
    }
    void aboutBoxTakesTheDeckAndGivesItBack() {
        QFETCH(QString, dismiss);
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        zoka::test::WatchedDeck& deck = *windows.deck;
        zoka::TfrmAbout& about = *windows.about;

        deck.mnuAbout->trigger();
        QVERIFY(about.isVisible());
        QVERIFY(!deck.isEnabled());
        // Waits until the About box is active, so that the Escape row sends its key to a window
        // that can take it.
        QVERIFY(QTest::qWaitForWindowActive(&about));
        // No key, shortcut or drag reaches the deck now.
        Click(deck, Qt::LeftButton, deck.btnPlay->pos() + QPoint(5, 5));
        QTest::keyClick(&deck, Qt::Key_P, Qt::ControlModifier);
        Press(deck, Qt::LeftButton, QPoint(60, 20));
        QVERIFY(!deck.Dragging);
        Release(deck, Qt::LeftButton, QPoint(60, 20));
        QCOMPARE(deck.Actions, std::vector<int>{});

        if (dismiss == "OK") QTest::mouseClick(about.btnOK, Qt::LeftButton);
        // close() returns false because the box refuses to be closed and hides itself instead. It
        // therefore lives on and can be opened again.
        if (dismiss == "close") QVERIFY(!about.close());
        if (dismiss == "Escape") QTest::keyClick(&about, Qt::Key_Escape);

        QVERIFY(about.isHidden());
        QVERIFY(deck.isEnabled());
        Click(deck, Qt::LeftButton, deck.btnPlay->pos() + QPoint(5, 5));
        // Exactly one PLAY: the click and the shortcut tried while the deck was disabled were
        // dropped, not saved up until it was enabled again.
        QCOMPARE(deck.Actions, std::vector<int>{2});
    }

    void aboutBoxShowsItsTexts() {
        DeckFixture windows;
        windows.Create();
        const zoka::TfrmAbout& about = *windows.about;
        QCOMPARE(about.windowTitle(), QStringLiteral("About ZOKA"));
        QCOMPARE(about.height(), 267);
        // The width is a lower limit, not a fixed value, since the box must be wide enough for the
        // texts in the font at hand. The loop below checks that they fit.
        QVERIFY(about.width() >= 279);
        // Every text fits its label, and every label the box.
        for (const QLabel* label : about.findChildren<QLabel*>()) {
            if (label->text().isEmpty()) continue;
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                     qPrintable(label->text()));
            // right() is x + width - 1, so a label that ends in the box's last column still
            // passes.
            QVERIFY2(label->geometry().right() < about.width(), qPrintable(label->text()));
        }
        QVERIFY(about.btnOK->geometry().right() < about.width());
        const QStringList texts = {about.txtAbout1->text(), about.txtAbout3->text(), about.txtAbout4->text(),
                                   about.txtAbout2->text(), about.Label1->text(),    about.Label2->text()};
        QCOMPARE(texts, (QStringList{"ZOKA release 2.1", "Audio Casette File Manager, ", "and Tape Emulator for the",
                                     "ENTERPRISE 128k home computer", "Tape File <-> Image File converter",
                                     "for ENTERPRISE emulators"}));
        QCOMPARE(about.imgAbout->pixmap().size(), QSize(159, 56));
        QCOMPARE(about.icnAbout->pixmap().size(), QSize(32, 32));
    }

    // The way of closing is stored as an int, which QTest can keep in a column without a
    // declaration for the enum, and is cast back in the test.
    void closeDeletesTheTemporaryAudioAndEndsWithZero_data() {
        QTest::addColumn<bool>("audioMade");
        QTest::addColumn<int>("closedBy");
        QTest::newRow("audio made, menu") << true << int(ClosedBy::Menu);
        QTest::newRow("audio made, Ctrl+X") << true << int(ClosedBy::Shortcut);
        QTest::newRow("audio made, window closed") << true << int(ClosedBy::Window);
        QTest::newRow("no audio made yet") << false << int(ClosedBy::Menu);
    }
    void closeDeletesTheTemporaryAudioAndEndsWithZero() {
        QFETCH(bool, audioMade);
        QFETCH(int, closedBy);
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        zoka::TfrmMain& deck = *windows.deck;
        const std::string wave = deck.TempDir() + "~zokamp.wav";
        const std::string tape = deck.TempDir() + "~zokamp.tap";
        // The stream is a temporary, so the file is written and closed at the end of the
        // statement, before the deck is closed.
        std::ofstream(tape) << "kept";
        if (audioMade) {
            std::ofstream(wave) << "RIFF";
            // The deck learns here which file is its temporary audio. In the row without audio it
            // is told nothing, and closing must still end normally.
            deck.SetTempWaveFile(wave);
        }
        std::vector<int> codes;
        // Replaces the real end of the process, which would end the test program too. The codes
        // are collected, so a second call would show as well.
        deck.EndProcess = [&codes](int code) { codes.push_back(code); };
        int closedSignals = 0;
        QObject::connect(&deck, &zoka::TfrmMain::Closed, [&closedSignals] { ++closedSignals; });

        switch (static_cast<ClosedBy>(closedBy)) {
            case ClosedBy::Menu: deck.mnuClose->trigger(); break;
            case ClosedBy::Shortcut: QTest::keyClick(&deck, Qt::Key_X, Qt::ControlModifier); break;
            case ClosedBy::Window: deck.close(); break;
        }

        // "Close" ends the process itself; a window closed by the platform
        // says so, and main() ends the event loop, which returns 0.
        if (static_cast<ClosedBy>(closedBy) == ClosedBy::Window) {
            QCOMPARE(closedSignals, 1);
        } else {
            QCOMPARE(codes, std::vector<int>{0});
        }
        QVERIFY(!std::filesystem::exists(wave));
        QVERIFY(std::filesystem::exists(tape));  // only the audio file goes
        // The deck leaves this file alone, so the test removes it itself.
        std::filesystem::remove(tape);
    }

    void minimisingTakesTheOutputBoxAlong() {
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        zoka::TfrmMain& deck = *windows.deck;
        zoka::TfrmProgress& box = *windows.progress;
        deck.ReportLine("shown");
        QVERIFY(box.isVisible());

        deck.mnuMinimize->trigger();
        QVERIFY(deck.isMinimized());
        QVERIFY(box.isHidden());
        // While the deck is minimised a new line must not bring the box up alone. BringToFront()
        // restores both windows, and the lines are there in the order reported.
        deck.ReportLine("while minimised");
        QVERIFY(box.isHidden());

        deck.BringToFront();
        QVERIFY(!deck.isMinimized());
        QVERIFY(box.isVisible());
        QCOMPARE(box.Lines(), (QStringList{"shown", "while minimised"}));
    }

    void runningCopyComesToTheFrontWithItsAboutBoxOnTop() {
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        zoka::TfrmMain& deck = *windows.deck;
        deck.mnuAbout->trigger();
        QVERIFY(QTest::qWaitForWindowActive(windows.about.get()));
        // Minimises the deck while its About box is open. BringToFront() must restore the deck and
        // still leave the About box active, since the deck is disabled until that box is
        // dismissed.
        deck.showMinimized();
        deck.BringToFront();
        QVERIFY(!deck.isMinimized());
        // Activation comes from the window system some time later, hence the retry. The cast gives
        // both sides the same type, which QCOMPARE needs.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(windows.about.get()));
        windows.about->btnOKClick();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&deck));
    }

    void homePageOpensTheAddressOfTheSetting() {
        DeckFixture windows;
        windows.Create();
        // Written after the deck was created, so the address has to be looked up when the item is
        // chosen and not once at the start. The value stays in the run's settings afterwards.
        QSettings(QStringLiteral("ZOKA"), QStringLiteral("ZOKA"))
            .setValue(QStringLiteral("HomePage"), QStringLiteral("https://example.org/zoka/"));
        UrlCatcher catcher;
        // From here on https addresses go to the catcher instead of a browser. The handler is
        // removed right after the trigger, because the catcher is a local object and must not be
        // called once it is gone.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
        windows.deck->mnuWeb->trigger();
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(catcher.Opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.org/zoka/"))}));
    }

    void rightClickOnTheDeckOpensTheMenu() {
        DeckFixture windows;
        QVERIFY(windows.CreateShown());
        zoka::TfrmMain& deck = *windows.deck;
        // The keys begin at y 199, so (60, 150) is on the deck itself and no key takes the click.
        Click(deck, Qt::RightButton, QPoint(60, 150));
        QTRY_VERIFY(deck.mnuPopup->isVisible());
        deck.mnuPopup->close();
    }
};

// Defines main() for this test program. The .moc file included after it is needed because classes
// with Q_OBJECT are declared in this source file and not in a header.
ZOKA_DECK_TEST_MAIN(DeckWindowTest)
#include "deck_window_test.moc"
