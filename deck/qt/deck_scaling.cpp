// The deck drawn 1, 2 or 3 times its size: each control keeps its place at
// the deck's own size and is scaled from it, so nothing drifts however
// often the size changes.
#include <algorithm>

#include <QAction>
#include <QLabel>
#include <QScreen>

#include "deck/qt/deck_size.h"
#include "deck/qt/ep_button.h"
#include "deck/qt/frm_main.h"
#include "deck/qt/frm_progress.h"
#include "deck/qt/skin.h"
#include "deck/core/deck_placement.h"

namespace zoka {

void TfrmMain::ApplyDeckScale(int scale) {
    scale = std::clamp(scale, kSmallestDeckScale, kLargestDeckScale);
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control->isWindow()) continue;
        const bool known =
            std::any_of(placed_.begin(), placed_.end(), [control](const Placed& p) { return p.Control == control; });
        // Noted as placed at the scale in use when it first shows up here.
        if (!known) {
            const QRect at = control->geometry();
            placed_.push_back({control,
                               QRect(at.x() / scale_, at.y() / scale_, at.width() / scale_, at.height() / scale_),
                               control->font().pointSizeF() / scale_});
        }
    }
    scale_ = scale;
    setFixedSize(kDeckWidth * scale, kDeckHeight * scale);
    for (const Placed& placed : placed_) {
        if (!placed.Control) continue;
        const QRect& at = placed.Geometry;
        placed.Control->setGeometry(at.x() * scale, at.y() * scale, at.width() * scale, at.height() * scale);
        if (placed.PointSize > 0) {
            QFont font = placed.Control->font();
            font.setPointSizeF(placed.PointSize * scale);
            placed.Control->setFont(font);
        }
    }
    const QPixmap deck = ScaledPicture(deckPicture_, scale);
    imgDeck->setPixmap(deck);
    imgDeck->resize(deck.size());
    for (TEpButton* key : Buttons()) key->ShowPicture(key->isEnabled() ? key->EnabledPicture : key->DisabledPicture);
    mnuSize1->setChecked(scale == 1);
    mnuSize2->setChecked(scale == 2);
    mnuSize3->setChecked(scale == 3);
    if (outputBox_) {
        outputBox_->ApplyScale(scale);
        if (outputBox_->isVisible()) outputBox_->PlaceOutputBox();
    }
}

void TfrmMain::mnuSizeClick(int scale) {
    ApplyDeckScale(scale);
    StoreDeckScale(scale_);
    // A larger deck stays whole on the screen it is on.
    if (const QScreen* on = screen()) {
        const QRect frame = frameGeometry();
        const QRect area = on->availableGeometry();
        const ScreenPoint at = KeepDeckOnScreen({frame.x(), frame.y()}, {frame.width(), frame.height()},
                                                {area.x(), area.y(), area.width(), area.height()});
        const QPoint corner(at.X, at.Y);
        if (corner != frame.topLeft()) move(pos() + (corner - frame.topLeft()));
    }
}

}  // namespace zoka
