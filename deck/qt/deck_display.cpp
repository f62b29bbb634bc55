/*
 * Carries a tape view to the screen: Show hands it to the overlay and asks for a repaint, and
 * painting turns the overlay's pixels into an image stretched over the widget. Tooltips go the
 * other way, from widget position back to picture pixels.
 */
#include "deck/qt/deck_display.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace zoka {

DeckDisplay::DeckDisplay(QWidget* deck) : QWidget(deck) {
    setObjectName(QStringLiteral("deckDisplay"));
    // Presses fall through to the deck, which drags the window.
    setGeometry(0, 0, kWidth, kHeight);
}

void DeckDisplay::Show(const LiveTape::View& view) {
    overlay_.Show(view);
    update();
}

QImage DeckDisplay::Picture() const {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    const std::vector<std::uint32_t> pixels = overlay_.Pixels();
    for (int y = 0; y < kHeight; ++y) {
        // Copied row by row, since the overlay's pixels are one packed array while the image gives
        // out its rows by scanLine.
        std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y) * kWidth, kWidth,
                    reinterpret_cast<QRgb*>(image.scanLine(y)));
    }
    return image;
}

void DeckDisplay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Pixel for pixel, however large the deck is drawn.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect(), Picture());
}

QString DeckDisplay::ToolTipAt(QPoint at) const { return QString::fromStdString(overlay_.ToolTipAt(at.x(), at.y())); }

bool DeckDisplay::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    // At twice the picture's size, a pointer at x 300 asks for pixel 150. The lower bound of 1
    // prevents a division by zero.
    const QPoint at(help->pos().x() * kWidth / std::max(1, width()), help->pos().y() * kHeight / std::max(1, height()));
    const QString tip = ToolTipAt(at);
    if (!tip.isEmpty()) {
        QToolTip::showText(help->globalPos(), tip, this);
    } else {
        QToolTip::hideText();
        // Ignoring the event lets Qt offer it to the parent widget.
        event->ignore();
    }
    return true;
}

}  // namespace zoka
