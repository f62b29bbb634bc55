#include "deck/qt/deck_display.h"

#include <array>
#include <cmath>
#include <numbers>

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace zoka {

namespace {

// The deck picture's palette and places (resources/artwork.py draws them).
const QColor kBlack(0, 0, 0);
const QColor kNearBlack(26, 27, 31);
const QColor kMid(110, 114, 122);
const QColor kSilver(206, 208, 210);
const QColor kRed(212, 46, 40);
const QColor kGreen(64, 190, 84);
const QColor kAmber(246, 178, 52);

const QRect kCounter(84, 9, 32, 15);
constexpr int kDigitsLeft = 91;
constexpr int kDigitsTop = 13;
constexpr int kLightsLeft = 11;
constexpr int kLightsPitch = 9;
constexpr int kLightsTop = 41;
// The lights with the LEVEL beneath them: one channel.
const QRect kMeter(kLightsLeft, kLightsTop, 12 * kLightsPitch, 12);
constexpr int kReelY = 81;
constexpr std::array<int, 2> kReelX = {37, 87};

// 5 x 7 digits, a row a string, "#" for ink.
constexpr std::array<std::array<const char*, 7>, 10> kDigits = {{
    {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."},
    {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."},
    {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"},
    {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."},
    {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."},
    {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."},
    {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."},
    {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."},
    {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."},
    {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."},
}};

// The meter's lights, the power light first: green, amber, then red.
QColor LightColour(int light) {
    if (light < 7) return kGreen;
    if (light < 10) return kAmber;
    return kRed;
}

void PaintDigits(QImage& image, const std::string& text) {
    int left = kDigitsLeft;
    for (const char c : text) {
        const auto& glyph = kDigits[static_cast<std::size_t>(c - '0')];
        for (int row = 0; row < 7; ++row) {
            for (int column = 0; column < 5; ++column) {
                if (glyph[static_cast<std::size_t>(row)][column] == '#') {
                    image.setPixelColor(left + column, kDigitsTop + row, kAmber);
                }
            }
        }
        left += 6;
    }
}

// A hub with three notches at `step` twelfths of a turn.
void PaintReel(QImage& image, int centreX, int step) {
    for (int y = kReelY - 6; y <= kReelY + 6; ++y) {
        for (int x = centreX - 6; x <= centreX + 6; ++x) {
            const double distance = std::hypot(x - centreX, y - kReelY);
            if (distance <= 2.5) {
                image.setPixelColor(x, y, kNearBlack);
            } else if (distance <= 4.5) {
                image.setPixelColor(x, y, kSilver);
            } else if (distance <= 5.4) {
                image.setPixelColor(x, y, kMid);
            }
        }
    }
    for (int notch = 0; notch < 3; ++notch) {
        const double angle = (step * 30.0 + notch * 120.0) * std::numbers::pi / 180.0;
        const int x = centreX + static_cast<int>(std::lround(3.6 * std::cos(angle)));
        const int y = kReelY + static_cast<int>(std::lround(3.6 * std::sin(angle)));
        image.setPixelColor(x, y, kNearBlack);
    }
}

}  // namespace

DeckDisplay::DeckDisplay(QWidget* deck) : QWidget(deck) {
    setObjectName(QStringLiteral("deckDisplay"));
    // Presses fall through to the deck, which drags the window.
    setGeometry(0, 0, kWidth, kHeight);
}

void DeckDisplay::Show(const LiveTape::View& view) {
    if (view.Turning) reelStep_ = (reelStep_ + 1) % 12;
    view_ = view;
    update();
}

QImage DeckDisplay::Picture() const {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = kCounter.top(); y <= kCounter.bottom(); ++y) {
        for (int x = kCounter.left(); x <= kCounter.right(); ++x) image.setPixelColor(x, y, kBlack);
    }
    PaintDigits(image, CounterText(view_.Counter));
    for (int light = 1; light <= LiveTape::kSegments; ++light) {
        const QColor colour = light <= view_.Lit ? LightColour(light) : kNearBlack;
        const int left = kLightsLeft + light * kLightsPitch;
        for (int y = kLightsTop; y < kLightsTop + 3; ++y) {
            for (int x = left; x < left + 7; ++x) image.setPixelColor(x, y, colour);
        }
    }
    for (const int x : kReelX) PaintReel(image, x, reelStep_);
    return image;
}

void DeckDisplay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Pixel for pixel, however large the deck is drawn.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect(), Picture());
}

QString DeckDisplay::ToolTipAt(QPoint at) const {
    if (kCounter.contains(at)) {
        const QString where = QString::fromStdString(view_.Where);
        return where.isEmpty() ? QStringLiteral("COUNTER") : where;
    }
    if (kMeter.contains(at)) {
        switch (view_.Kind) {
            case LiveTape::Run::Recording: return QStringLiteral("Input level");
            case LiveTape::Run::Playing: return QStringLiteral("Output level");
            case LiveTape::Run::None: break;
        }
        return QStringLiteral("Level of the signal played or recorded");
    }
    return {};
}

bool DeckDisplay::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const QPoint at(help->pos().x() * kWidth / std::max(1, width()), help->pos().y() * kHeight / std::max(1, height()));
    const QString tip = ToolTipAt(at);
    if (!tip.isEmpty()) {
        QToolTip::showText(help->globalPos(), tip, this);
    } else {
        QToolTip::hideText();
        event->ignore();
    }
    return true;
}

}  // namespace zoka
