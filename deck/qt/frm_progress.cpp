#include "deck/qt/frm_progress.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>

#include "deck/qt/deck_size.h"
#include "deck/qt/frm_main.h"
#include "operations/reporter.h"

namespace zoka {

namespace {
// Low enough for a few lines, and for the title bar's buttons.
constexpr int kLowestBox = 60;
// The text's size with the deck at 1x.
constexpr int kPointSize = 8;
}  // namespace

TfrmProgress::TfrmProgress(TfrmMain& deck)
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      deck_(deck) {
    setObjectName(QStringLiteral("frmProgress"));
    setWindowTitle(QStringLiteral("Output box"));
    setToolTip(QStringLiteral("ZOKA's output window"));
    // Showing the box must leave the deck the active window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The user may resize it; the width is kept for the next start, as
    // wide as it would be with the deck at 1x.
    setMinimumSize(kNarrowestOutputBox, kLowestBox);
    scale_ = std::clamp(deck_.DeckScale(), kSmallestDeckScale, kLargestDeckScale);
    resize(StoredOutputBoxWidth() * scale_, kOutputBoxHeight * scale_);
    QFont boxFont = font();
    boxFont.setPointSize(kPointSize * scale_);
    setFont(boxFont);

    memProgress = new QPlainTextEdit(this);
    memProgress->setObjectName(QStringLiteral("memProgress"));
    memProgress->setReadOnly(true);
    memProgress->setToolTip(QStringLiteral("Report window"));
    memProgress->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memProgress->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memProgress->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memProgress->setFrameShape(QFrame::NoFrame);
    QPalette colours = memProgress->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Base, Qt::black);
        colours.setColor(group, QPalette::Text, Qt::white);
    }
    memProgress->setPalette(colours);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(memProgress);

    // Keep the box above the deck and let the window manager treat the two
    // as one program.
    winId();
    deck_.winId();
    windowHandle()->setTransientParent(deck_.windowHandle());
}

TfrmProgress::~TfrmProgress() = default;

void TfrmProgress::PlaceOutputBox() { move(deck_.x() + deck_.width(), deck_.y()); }

void TfrmProgress::ApplyScale(int scale) {
    scale = std::clamp(scale, kSmallestDeckScale, kLargestDeckScale);
    if (scale == scale_) return;
    const auto atOne = [this](int length) {
        return static_cast<int>(std::lround(static_cast<double>(length) / scale_));
    };
    const QSize one(atOne(width()), atOne(height()));
    scale_ = scale;
    QFont boxFont = font();
    boxFont.setPointSize(kPointSize * scale_);
    setFont(boxFont);
    scaling_ = true;
    resize(one * scale_);
    scaling_ = false;
}

void TfrmProgress::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (scaling_ || !event->oldSize().isValid() || event->oldSize().width() == width()) return;
    StoreOutputBoxWidth(static_cast<int>(std::lround(static_cast<double>(width()) / scale_)));
}

void TfrmProgress::ShowBeforeReport() {
    if (deck_.OutputHidden) return;
    if (deck_.isMinimized()) {
        ShowWhenDeckRestored = true;
        return;
    }
    PlaceOutputBox();
    show();
}

void TfrmProgress::AppendLine(const QString& text) {
    memProgress->appendPlainText(text);
    QScrollBar* scroll = memProgress->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    // The caller may keep the program busy for a long time after this line.
    memProgress->viewport()->repaint();
}

void TfrmProgress::ReturnFocusToDeck() {
    // Only take the focus back from the box itself: a report must never pull
    // the focus away from another program, and a deck disabled by the About
    // box can't take it.
    if (QApplication::activeWindow() == this && deck_.isEnabled()) deck_.activateWindow();
}

void TfrmProgress::ReportLine(const QString& text) {
    if (text.isEmpty()) return;
    ShowBeforeReport();
    AppendLine(text);
    ReturnFocusToDeck();
}

void TfrmProgress::ReportLine(const char* text) { ReportLine(QString::fromUtf8(text)); }

void TfrmProgress::ReportError(unsigned code) {
    ShowBeforeReport();
    AppendLine(QString::fromUtf8(ErrorMessage(code)));
    AppendLine(QString::fromUtf8(kProcessTerminated));
    ReturnFocusToDeck();
}

void TfrmProgress::EmptyLog() { memProgress->clear(); }

QStringList TfrmProgress::Lines() const {
    const QString text = memProgress->toPlainText();
    if (text.isEmpty()) return {};
    return text.split(QLatin1Char('\n'));
}

}  // namespace zoka
