// The top of the deck come to life: the counter's digits, the lights of the
// level meter and the two reels, painted over the deck's picture. It only
// shows what DeckOverlay draws; the counting and metering are LiveTape's.
#pragma once

#include <QImage>
#include <QWidget>

#include "deck/core/deck_overlay.h"

namespace zoka {

class DeckDisplay : public QWidget {
    Q_OBJECT

public:
    // The part of the deck it covers, in the picture's pixels.
    static constexpr int kWidth = DeckOverlay::kWidth;
    static constexpr int kHeight = DeckOverlay::kHeight;

    explicit DeckDisplay(QWidget* deck);

    // Shows `view`; turning reels move on a step each time.
    void Show(const LiveTape::View& view);
    const LiveTape::View& Shown() const { return overlay_.Shown(); }
    // The overlay in the picture's pixels, as painted.
    QImage Picture() const;
    // The tooltip at `at`, in the picture's pixels: where the tape is over
    // the counter, which signal the meter shows over its lights and label;
    // empty elsewhere.
    QString ToolTipAt(QPoint at) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    DeckOverlay overlay_;
};

}  // namespace zoka
