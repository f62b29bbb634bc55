// A transport key drawn on the deck: a picture with an enabled and a
// disabled look and a twin item, with a Ctrl shortcut, in the popup menu's
// "Commands" submenu. Releasing the mouse on it, or choosing its item, runs
// its action.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <QString>

class QAction;

namespace zoka {

class TfrmMain;

class TEpButton : public QLabel {
    Q_OBJECT

public:
    // `name` is the caption, the hint and the picture's name; `id` selects
    // the action (1 RECORD ... 5 EJECT); `key` is the shortcut's letter.
    TEpButton(TfrmMain& deck, const QString& name, int id, int left, Qt::Key key);

    QAction* mnuItem;  // owned by the deck window
    const int Id;
    QPixmap DisabledPicture;
    QPixmap EnabledPicture;

    // Displays `picture` at the deck's scale; the control takes its size.
    void ShowPicture(const QPixmap& picture);

public Q_SLOTS:
    void mnuItemClick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    TfrmMain& deck_;
    bool pressed_ = false;
    // A right-button press asks for the deck's menu; it opens after the
    // action that the release runs.
    bool menuAfterRelease_ = false;
};

inline constexpr int kButtonTop = 199;

}  // namespace zoka
