#include "deck/qt/ep_button.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>

#include "deck/qt/deck_size.h"
#include "deck/qt/frm_main.h"
#include "deck/qt/skin.h"

namespace zoka {

TEpButton::TEpButton(TfrmMain& deck, const QString& name, int id, int left, Qt::Key key)
    : QLabel(&deck), mnuItem(nullptr), Id(id), deck_(deck) {
    setObjectName(name);
    ButtonLooks looks = LoadButtonLooks(name);
    DisabledPicture = std::move(looks.Disabled);
    EnabledPicture = std::move(looks.Enabled);

    mnuItem = new QAction(name, &deck);
    mnuItem->setObjectName(QStringLiteral("mnu") + name);
    mnuItem->setShortcut(QKeySequence(Qt::CTRL | key));
    mnuItem->setShortcutContext(Qt::WindowShortcut);
    connect(mnuItem, &QAction::triggered, this, &TEpButton::mnuItemClick);
    deck.mnuCommands->addAction(mnuItem);
    // The shortcut works while the deck is the active window, menu closed.
    deck.addAction(mnuItem);

    ShowPicture(DisabledPicture);
    setEnabled(false);
    mnuItem->setEnabled(false);
    setToolTip(name);
    move(left, kButtonTop);
}

void TEpButton::ShowPicture(const QPixmap& picture) {
    const QPixmap shown = ScaledPicture(picture, deck_.DeckScale());
    setPixmap(shown);
    resize(shown.size());
}

void TEpButton::mnuItemClick() { deck_.RunAction(this); }

void TEpButton::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (pressed_) return;  // a second button while one is held
    pressed_ = true;
    move(x() + 1, y() + 1);
}

void TEpButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (!pressed_ || event->buttons() != Qt::NoButton) return;  // wait for the last button
    pressed_ = false;
    move(x() - 1, y() - 1);
    // Draw the key back in its place before an action that may run long.
    deck_.repaint();
    const bool openMenu = menuAfterRelease_;
    menuAfterRelease_ = false;
    deck_.RunAction(this);
    if (openMenu) deck_.mnuPopup->popup(QCursor::pos());
}

void TEpButton::changeEvent(QEvent* event) {
    // A key disabled while held gets no release: put it back now.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && pressed_) {
        pressed_ = false;
        menuAfterRelease_ = false;
        move(x() - 1, y() - 1);
    }
    QLabel::changeEvent(event);
}

void TEpButton::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    if (event->reason() == QContextMenuEvent::Mouse && pressed_) {
        menuAfterRelease_ = true;
    } else {
        deck_.mnuPopup->popup(event->globalPos());
    }
}

}  // namespace zoka
