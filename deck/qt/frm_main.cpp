/*
 * Builds the deck window and its popup menu, and turns menu choices, key presses and mouse moves
 * into actions on the deck, its output box and its dialogs. The constructor makes the menu first,
 * then the keys, and applies the stored scale last. Keys and their menu items meet in RunAction,
 * which picks one of five actions by the key's id. The marks in the Speed menu are themselves the
 * chosen speed, and RebuildAudio notes that the audio no longer fits it. The output and About
 * boxes belong to others, so their pointers are checked before use.
 */
#include "deck/qt/frm_main.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QUrl>

#include "deck/core/deck_placement.h"
#include "deck/qt/deck_size.h"
#include "deck/qt/ep_button.h"
#include "deck/qt/frm_about.h"
#include "deck/qt/frm_progress.h"
#include "deck/qt/help.h"
#include "deck/qt/platform/desktop_integration.h"
#include "deck/qt/skin.h"
#include "deck/qt/sound_device.h"
#include "deck/qt/startup.h"
#include "operations/temp_folder.h"

namespace zoka {

namespace {

// Without a shortcut argument the item gets an empty key sequence, which no key press matches.
QAction* AddItem(QMenu* menu, const char* name, const char* caption, QKeySequence shortcut = {}) {
    QAction* item = menu->addAction(QString::fromUtf8(caption));
    item->setObjectName(QString::fromUtf8(name));
    item->setShortcut(shortcut);
    item->setShortcutContext(Qt::WindowShortcut);
    return item;
}

QMenu* AddSubmenu(QMenu* menu, const char* name, const char* caption) {
    QMenu* submenu = menu->addMenu(QString::fromUtf8(caption));
    submenu->setObjectName(QString::fromUtf8(name));
    // The submenu and the action that stands for it in its parent share one name, so a search by
    // name finds either.
    submenu->menuAction()->setObjectName(QString::fromUtf8(name));
    return submenu;
}

// The screen that the deck is on, or would be on at `topLeft`.
QScreen* ScreenFor(const QWidget& deck, QPoint topLeft) {
    // The middle of the deck decides, not its corner: a deck lying across two screens belongs to
    // the one that holds its centre. Where no screen lies under that point, the deck's present
    // screen serves, then the primary one.
    if (QScreen* screen = QGuiApplication::screenAt(topLeft + QPoint(deck.width() / 2, deck.height() / 2))) {
        return screen;
    }
    return deck.screen() != nullptr ? deck.screen() : QGuiApplication::primaryScreen();
}

}  // namespace

// The dialogs get a function instead of a fixed parent, because DialogParent's answer changes with
// the deck's enabled state. deviceTransport_ is declared before transport_ and so is constructed
// before it is handed over.
TfrmMain::TfrmMain()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      dlgOpen(DeckFileDialog::Kind::Open, [this] { return DialogParent(); }),
      dlgSave(DeckFileDialog::Kind::Save, [this] { return DialogParent(); }),
      EndProcess([](int code) { std::exit(code); }),
      transport_(*this, deviceTransport_) {
    // The window and its components.
    setObjectName(QStringLiteral("frmMain"));
    // No title bar shows it: the taskbar and the window list show the
    // application's title.
    setWindowTitle(QString::fromUtf8(kApplicationTitle));
    setFixedSize(kDeckWidth, kDeckHeight);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::black);
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);
    setAutoFillBackground(true);
    setAcceptDrops(true);
    QFont deckFont = font();
    deckFont.setPointSize(8);
    setFont(deckFont);

    imgDeck = new QLabel(this);
    imgDeck->setObjectName(QStringLiteral("imgDeck"));
    imgDeck->move(0, 0);

    txtInput = new QLabel(this);
    txtInput->setObjectName(QStringLiteral("txtInput"));
    txtInput->setGeometry(11, 107, 103, 17);
    txtInput->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    txtInput->setToolTip(QStringLiteral("Input TAPE file"));
    txtInput->setAutoFillBackground(true);
    QPalette labelColours = txtInput->palette();
    labelColours.setColor(QPalette::Window, QColor(0, 128, 0));
    labelColours.setColor(QPalette::WindowText, Qt::black);
    txtInput->setPalette(labelColours);
    QFont labelFont = deckFont;
    labelFont.setBold(true);
    txtInput->setFont(labelFont);
    txtInput->hide();

    dlgOpen.FileName = "*.tap";
    dlgSave.FileName = "Untitled.tap";
    // Must come before the keys are made: each TEpButton adds its item to mnuCommands in its
    // constructor. The mark on mnuHide set further down needs the menu too.
    CreateMenu();

    // The folder the program was started from; every path of the set-up
    // starts from it.
    const QString folder = QDir::currentPath();
    RegisterTapeFileType();
    StoreProgramPath(folder);
    HelpFile = QDir(folder).filePath(QStringLiteral("ZOKA.hlp"));
    dlgOpen.InitialDir = folder;
    dlgSave.InitialDir = folder;

    deckPicture_ = LoadDeckPicture();
    imgDeck->setPixmap(deckPicture_);
    imgDeck->resize(deckPicture_.size());
    CreateLiveDisplay();

    // The numbers are the id that RunAction switches on and the left edge; the keys stand 21
    // pixels apart, from 10 to 94.
    btnRecord = new TEpButton(*this, QStringLiteral("RECORD"), 1, 10, Qt::Key_R);
    btnPlay = new TEpButton(*this, QStringLiteral("PLAY"), 2, 31, Qt::Key_P);
    btnStop = new TEpButton(*this, QStringLiteral("STOP"), 3, 52, Qt::Key_S);
    btnPause = new TEpButton(*this, QStringLiteral("PAUSE"), 4, 73, Qt::Key_U);
    btnEject = new TEpButton(*this, QStringLiteral("EJECT"), 5, 94, Qt::Key_E);
    transport_.ShowInitialKeys();

    ComputeTempDir();
    RebuildAudio = true;
    OutputHidden = false;
    mnuHide->setChecked(false);
    SetSoundDevice(new SoundDevice);

    const QScreen* screen = QGuiApplication::primaryScreen();
    // The scale comes before the move, because centring uses the window's final size. On a 1920 x
    // 1080 screen at the origin, a 125 x 233 deck goes to (959 - 62, 539 - 116), which is (897,
    // 423). With no screen, the height is given as 0 and the deck is not moved.
    ApplyDeckScale(StoredDeckScale(screen != nullptr ? screen->geometry().height() : 0));
    if (screen != nullptr) move(screen->geometry().center() - rect().center());
}

// Defined here and not in the header, where HelpWindow and HelpTopicsDialog are only declared:
// unique_ptr needs the complete types to delete them.
TfrmMain::~TfrmMain() = default;

void TfrmMain::CreateMenu() {
    mnuPopup = new QMenu(this);
    mnuPopup->setObjectName(QStringLiteral("mnuPopup"));

    mnuCommands = AddSubmenu(mnuPopup, "mnuCommands", "Commands");
    mnuPlayFrom = AddSubmenu(mnuPopup, "mnuPlayFrom", "Play from");
    mnuPlayFrom->menuAction()->setEnabled(false);
    // The list is filled as the popup menu opens, not when the submenu does, so that the submenu's
    // own entry can be on or off by the time it is seen.
    connect(mnuPopup, &QMenu::aboutToShow, this, &TfrmMain::FillPlayFromMenu);

    mnuConversion = AddSubmenu(mnuPopup, "mnuConversion", "Conversion");
    mnuExtract = AddItem(mnuConversion, "mnuExtract", "Extract a .TAP file");
    mnuBuild = AddItem(mnuConversion, "mnuBuild", "Build a .TAP file");
    mnuRecover = AddItem(mnuConversion, "mnuRecover", "Recover a recording...");
    connect(mnuExtract, &QAction::triggered, this, &TfrmMain::mnuExtractClick);
    connect(mnuBuild, &QAction::triggered, this, &TfrmMain::mnuBuildClick);
    connect(mnuRecover, &QAction::triggered, this, &TfrmMain::mnuRecoverClick);

    mnuSettings = AddSubmenu(mnuPopup, "mnuSettings", "Settings");
    mnuSpeed = AddSubmenu(mnuSettings, "mnuSpeed", "Speed");
    mnuHalf = AddItem(mnuSpeed, "mnuHalf", "Half", QKeySequence(Qt::CTRL | Qt::Key_H));
    mnuNormal = AddItem(mnuSpeed, "mnuNormal", "Normal", QKeySequence(Qt::CTRL | Qt::Key_N));
    mnuMax = AddItem(mnuSpeed, "mnuMax", "Max", QKeySequence(Qt::CTRL | Qt::Key_M));
    for (QAction* speed : {mnuHalf, mnuNormal, mnuMax}) {
        // Each speed is a radio group of its own: the menu draws radio marks
        // but does not clear the other two; the handlers keep one marked.
        auto* group = new QActionGroup(this);
        // ExclusiveOptional lets a click clear a marked item. The default policy would leave the
        // mark standing, and ConnectMarkedItem, which undoes the flip it expects from each click,
        // would then clear it.
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        speed->setCheckable(true);
        group->addAction(speed);
    }
    mnuNormal->setChecked(true);
    ConnectMarkedItem(mnuHalf, &TfrmMain::mnuHalfClick);
    ConnectMarkedItem(mnuNormal, &TfrmMain::mnuNormalClick);
    ConnectMarkedItem(mnuMax, &TfrmMain::mnuMaxClick);
    mnuSize = AddSubmenu(mnuSettings, "mnuSize", "Size");
    // This group keeps the default exclusive policy, so marking one size clears the others.
    auto* sizes = new QActionGroup(this);
    mnuSize1 = AddItem(mnuSize, "mnuSize1", "1x");
    mnuSize2 = AddItem(mnuSize, "mnuSize2", "2x");
    mnuSize3 = AddItem(mnuSize, "mnuSize3", "3x");
    int scale = kSmallestDeckScale;
    for (QAction* size : {mnuSize1, mnuSize2, mnuSize3}) {
        size->setCheckable(true);
        sizes->addAction(size);
        // The lambda copies the scale as it is now, so each item keeps its own number while the
        // variable counts on. Only a user's choice emits triggered; the setChecked below does not
        // run mnuSizeClick.
        connect(size, &QAction::triggered, this, [this, scale] { mnuSizeClick(scale); });
        ++scale;
    }
    mnuSize1->setChecked(true);
    CreateSoundMenus();
    mnuHide = AddItem(mnuSettings, "mnuHide", "Hide output box");
    mnuHide->setCheckable(true);
    ConnectMarkedItem(mnuHide, &TfrmMain::mnuHideClick);

    mnuHelp = AddSubmenu(mnuPopup, "mnuHelp", "Help");
    mnuWelcome = AddItem(mnuHelp, "mnuWelcome", "Welcome", QKeySequence(Qt::Key_F1));
    mnuContents = AddItem(mnuHelp, "mnuContents", "Contents");
    mnuHelp->addSeparator();
    mnuWeb = AddItem(mnuHelp, "mnuWeb", "ZOKA Home Page");
    mnuHelp->addSeparator();
    mnuAbout = AddItem(mnuHelp, "mnuAbout", "About...");
    connect(mnuWelcome, &QAction::triggered, this, &TfrmMain::mnuWelcomeClick);
    connect(mnuContents, &QAction::triggered, this, &TfrmMain::mnuContentsClick);
    connect(mnuWeb, &QAction::triggered, this, &TfrmMain::mnuWebClick);
    connect(mnuAbout, &QAction::triggered, this, &TfrmMain::mnuAboutClick);

    mnuPopup->addSeparator();
    mnuMinimize = AddItem(mnuPopup, "mnuMinimize", "Minimize");
    mnuPopup->addSeparator();
    mnuClose = AddItem(mnuPopup, "mnuClose", "Close", QKeySequence(Qt::CTRL | Qt::Key_X));
    mnuPopup->setDefaultAction(mnuClose);
    connect(mnuMinimize, &QAction::triggered, this, &TfrmMain::mnuMinimizeClick);
    connect(mnuClose, &QAction::triggered, this, &TfrmMain::mnuCloseClick);

    // Shortcuts work while the deck is the active window, menu closed.
    addActions({mnuHalf, mnuNormal, mnuMax, mnuWelcome, mnuClose});
}

// Clicking Half while Normal is marked: the menu marks Half, the lambda clears it again, and
// SetSpeedMarks finds it unmarked and makes the change. Without that step SetSpeedMarks would take
// Half for the speed already chosen and return. The setChecked call emits no triggered, so the
// lambda does not call itself.
void TfrmMain::ConnectMarkedItem(QAction* item, void (TfrmMain::*handler)()) {
    connect(item, &QAction::triggered, this, [this, item, handler](bool markedNow) {
        // The menu has already flipped the mark; put it back and let the
        // handler decide.
        item->setChecked(!markedNow);
        (this->*handler)();
    });
}

// ---------------------------------------------------------------- keys

void TfrmMain::EnableButton(TEpButton* button) {
    // A key and its menu item are switched together: the item carries the Ctrl shortcut, so a key
    // disabled alone could still be run from the keyboard.
    button->setEnabled(true);
    button->ShowPicture(button->EnabledPicture);
    button->mnuItem->setEnabled(true);
    button->setCursor(Qt::PointingHandCursor);
}

void TfrmMain::DisableButton(TEpButton* button) {
    // If the key is held down at this moment, TEpButton::changeEvent moves it back to its place,
    // since it will get no release.
    button->setEnabled(false);
    button->ShowPicture(button->DisabledPicture);
    button->mnuItem->setEnabled(false);
    button->setCursor(Qt::ForbiddenCursor);
}

// Reached from the key's mouse release and from its menu item or shortcut alike. The cases match
// the ids given in the constructor; another id does nothing.
void TfrmMain::RunAction(TEpButton* button) {
    switch (button->Id) {
        case 1: DoRecord(); break;
        case 2: DoPlay(); break;
        case 3: DoStop(); break;
        case 4: DoPause(); break;
        case 5: DoEject(); break;
        default: break;
    }
}

// The five actions are in transport.cpp.

// ---------------------------------------------------------------- menu

void TfrmMain::SetSpeedMarks(QAction* clicked) {
    // Choosing the marked speed again changes nothing and does not cause the audio to be rebuilt.
    if (clicked->isChecked()) return;
    RebuildAudio = true;
    mnuHalf->setChecked(clicked == mnuHalf);
    mnuNormal->setChecked(clicked == mnuNormal);
    mnuMax->setChecked(clicked == mnuMax);
}

void TfrmMain::mnuHalfClick() { SetSpeedMarks(mnuHalf); }
void TfrmMain::mnuNormalClick() { SetSpeedMarks(mnuNormal); }
void TfrmMain::mnuMaxClick() { SetSpeedMarks(mnuMax); }

void TfrmMain::mnuHideClick() {
    // The new state comes from OutputHidden, not from the mark, which ConnectMarkedItem has just
    // put back.
    const bool hide = !OutputHidden;
    mnuHide->setChecked(hide);
    OutputHidden = hide;
    if (outputBox_) {
        // The box does not follow the deck's drags while hidden, so it is placed anew before it
        // shows.
        outputBox_->PlaceOutputBox();
        outputBox_->setVisible(!hide);
    }
    // "About..." can be chosen only while the output box is not hidden.
    mnuAbout->setEnabled(!hide);
}

void TfrmMain::mnuWelcomeClick() {
    if (!helpWindow_) {
        helpWindow_ = std::make_unique<HelpWindow>();
    }
    helpWindow_->ShowContents();
}

void TfrmMain::mnuContentsClick() {
    // The topics dialog takes a reference to the help window, so the window must be made first. It
    // must also go last, which the order of the two members ensures: helpTopics_ is declared after
    // helpWindow_ and is destroyed before it.
    if (!helpWindow_) helpWindow_ = std::make_unique<HelpWindow>();
    if (!helpTopics_) helpTopics_ = std::make_unique<HelpTopicsDialog>(*helpWindow_);
    helpTopics_->show();
    helpTopics_->raise();
    helpTopics_->activateWindow();
}

void TfrmMain::mnuWebClick() { QDesktopServices::openUrl(QUrl(HomePageAddress())); }

void TfrmMain::mnuAboutClick() { ShowAboutBox(); }

// Held in a QPointer, which turns null by itself when the box is deleted; the deck does not own
// it.
void TfrmMain::SetOutputBox(TfrmProgress* box) { outputBox_ = box; }

void TfrmMain::SetAboutBox(TfrmAbout* box) { aboutBox_ = box; }

TfrmProgress* TfrmMain::OutputBox() const { return outputBox_; }

TfrmAbout* TfrmMain::AboutBox() const { return aboutBox_; }

void TfrmMain::ShowAboutBox() {
    setEnabled(false);
    if (!aboutBox_) return;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        aboutBox_->move(screen->geometry().center() - aboutBox_->rect().center());
    }
    aboutBox_->show();
    aboutBox_->raise();
    aboutBox_->activateWindow();
}

void TfrmMain::mnuMinimizeClick() { showMinimized(); }

void TfrmMain::mnuCloseClick() {
    // The file is removed first because EndProcess normally calls std::exit and does not return;
    // closeEvent plays no part on this path.
    RemoveTempWaveFile();
    EndProcess(0);
}

void TfrmMain::RemoveTempWaveFile() {
    // An empty path means that no temporary file has been made. With the error_code overload a
    // failed removal throws nothing, so closing goes on.
    if (TempWaveFile.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(TempWaveFile, ignored);
}

void TfrmMain::BringToFront() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
    // The About box is raised after the deck, or the deck, disabled while the box is up, would
    // cover the one window that takes input.
    if (aboutBox_ && aboutBox_->isVisible()) {
        aboutBox_->raise();
        aboutBox_->activateWindow();
    }
}

// With no parent a dialog stands as a window of its own and stays usable while the About box keeps
// the deck disabled.
QWidget* TfrmMain::DialogParent() { return isEnabled() ? this : nullptr; }

// ---------------------------------------------------------------- drag

void TfrmMain::imgDeckMouseDown(Qt::MouseButton button, QPoint position) {
    if (button != Qt::LeftButton) return;
    // The grab point is kept relative to the deck's corner, and stays fixed for the whole drag.
    GrabX = position.x();
    GrabY = position.y();
    Dragging = true;
}

void TfrmMain::imgDeckMouseMove(QPoint position) {
    if (!Dragging) return;
    // Moves the deck by as much as the pointer has left the grab point. With the deck at (100,
    // 200), grabbed at (10, 20) and the pointer now at (15, 18), the wanted corner is (105, 198).
    const QPoint wanted(x() + position.x() - GrabX, y() + position.y() - GrabY);
    const bool boxShown = outputBox_ && outputBox_->isVisible();
    // A hidden box counts as width 0, so only a box that is shown takes part in the snapping.
    const int boxWidth = boxShown ? outputBox_->frameGeometry().width() : 0;
    const QRect screen = ScreenFor(*this, wanted)->geometry();
    const ScreenPoint snapped = SnapDeckPosition({wanted.x(), wanted.y()}, {width(), height()},
                                                 {screen.x(), screen.y(), screen.width(), screen.height()}, boxWidth);
    move(snapped.X, snapped.Y);
    // The box keeps to the deck's right edge with the tops level, following the snapped position
    // and not the wanted one.
    if (boxShown) outputBox_->move(snapped.X + width(), snapped.Y);
}

void TfrmMain::imgDeckMouseUp(Qt::MouseButton button) {
    if (button == Qt::LeftButton) Dragging = false;
}

// A press on a transport key starts no drag, because TEpButton accepts the event itself. Positions
// arrive relative to the deck, as the grab point needs.
void TfrmMain::mousePressEvent(QMouseEvent* event) { imgDeckMouseDown(event->button(), event->position().toPoint()); }

void TfrmMain::mouseMoveEvent(QMouseEvent* event) { imgDeckMouseMove(event->position().toPoint()); }

void TfrmMain::mouseReleaseEvent(QMouseEvent* event) { imgDeckMouseUp(event->button()); }

void TfrmMain::contextMenuEvent(QContextMenuEvent* event) { mnuPopup->popup(event->globalPos()); }

// ---------------------------------------------------------------- window

void TfrmMain::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Other changes, such as activation or a new font, end here, and so does everything once the
    // output box is gone.
    if (event->type() != QEvent::WindowStateChange || !outputBox_) return;
    // The output box goes and comes back with the deck.
    if (isMinimized()) {
        if (outputBox_->isVisible()) {
            // Noted only if the box was up, so that a box already hidden does not appear when the
            // deck comes back.
            restoreOutputBox_ = true;
            outputBox_->hide();
        }
        return;
    }
    // Either flag brings the box back. Both are cleared even when OutputHidden then keeps it away,
    // so an old wish does not show the box at a later restore.
    const bool show = restoreOutputBox_ || outputBox_->ShowWhenDeckRestored;
    restoreOutputBox_ = false;
    outputBox_->ShowWhenDeckRestored = false;
    if (show && !OutputHidden) {
        outputBox_->PlaceOutputBox();
        outputBox_->show();
    }
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // Does the clean-up of mnuCloseClick but does not end the process; that is left to whoever
    // listens to Closed.
    RemoveTempWaveFile();
    event->accept();
    Q_EMIT Closed();
}

// ------------------------------------------------- output box, state, dialogs

void TfrmMain::ReportLine(const std::string& text) {
    // With no output box the report is dropped; the same holds for errors and for emptying the
    // log.
    if (outputBox_) outputBox_->ReportLine(QString::fromStdString(text));
}

void TfrmMain::ReportError(unsigned code) {
    if (outputBox_) outputBox_->ReportError(code);
}

void TfrmMain::EmptyLog() {
    if (outputBox_) outputBox_->EmptyLog();
}

void TfrmMain::ComputeTempDir() { tempDir_ = PrivateTempFolder(); }

// The marks are the only record of the speed. Normal also stands in should none be marked.
TapeSpeed TfrmMain::Speed() const {
    if (mnuHalf->isChecked()) return TapeSpeed::Half;
    if (mnuNormal->isChecked()) return TapeSpeed::Normal;
    if (mnuMax->isChecked()) return TapeSpeed::Max;
    return TapeSpeed::Normal;
}

void TfrmMain::ShowMessage(const std::string& text, const std::string& caption) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok,
                    DialogParent());
    // Waits here until the message is closed, while a nested event loop goes on handling events.
    box.exec();
}

// Handlers for waiting input, timers and repaints run inside this call, so the deck's state may
// have changed when it returns.
void TfrmMain::ProcessEvents() { QCoreApplication::processEvents(); }

}  // namespace zoka
