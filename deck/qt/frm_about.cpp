#include "deck/qt/frm_about.h"

#include <algorithm>

#include <QCloseEvent>
#include <QFrame>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

#include "deck/qt/frm_main.h"
#include "deck/qt/skin.h"

namespace zoka {

namespace {

constexpr int kAboutWidth = 279;
constexpr int kAboutHeight = 267;
constexpr int kAboutRightMargin = 22;  // the design's space right of its labels

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, QRect geometry, bool bold = false) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setGeometry(geometry);
    if (bold) {
        QFont boldFont = label->font();
        boldFont.setBold(true);
        label->setFont(boldFont);
    }
    return label;
}

}  // namespace

TfrmAbout::TfrmAbout(TfrmMain& deck)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      deck_(deck) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About ZOKA"));
    setWindowIcon(QIcon(QStringLiteral(":/OLDICON.png")));
    setFixedSize(kAboutWidth, kAboutHeight);
    QFont boxFont = font();
    boxFont.setPointSize(8);
    setFont(boxFont);

    icnAbout = new QLabel(this);
    icnAbout->setObjectName(QStringLiteral("icnAbout"));
    icnAbout->setPixmap(QPixmap(QStringLiteral(":/MAINICON.png")));
    icnAbout->setGeometry(16, 24, 32, 32);

    // The bevel is a single sunken line along the bottom of its area.
    bvlAbout = new QFrame(this);
    bvlAbout->setObjectName(QStringLiteral("bvlAbout"));
    bvlAbout->setFrameShape(QFrame::HLine);
    bvlAbout->setFrameShadow(QFrame::Sunken);
    bvlAbout->setGeometry(56, 8 + 209 - 2, 217, 2);

    imgAbout = new QLabel(this);
    imgAbout->setObjectName(QStringLiteral("imgAbout"));
    imgAbout->setPixmap(BuiltInBitmap(QStringLiteral("LOGO")));
    imgAbout->setGeometry(80, 8, 159, 56);

    txtAbout1 = MakeLabel(this, "txtAbout1", "ZOKA release " ZOKA_VERSION, {72, 80, 177, 17}, true);
    txtAbout3 = MakeLabel(this, "txtAbout3", "Audio Casette File Manager, ", {80, 96, 177, 13});
    txtAbout4 = MakeLabel(this, "txtAbout4", "and Tape Emulator for the", {80, 112, 177, 13});
    txtAbout2 = MakeLabel(this, "txtAbout2", "ENTERPRISE 128k home computer", {80, 128, 177, 13});
    Label1 = MakeLabel(this, "Label1", "Tape File <-> Image File converter", {80, 152, 177, 13});
    Label2 = MakeLabel(this, "Label2", "for ENTERPRISE emulators", {80, 168, 177, 13});

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(200, 232, 73, 25);
    btnOK->setDefault(true);
    btnOK->setAutoDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &TfrmAbout::btnOKClick);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &TfrmAbout::btnOKClick);

    // The labels were laid out for a narrower font than most desktops have:
    // a text that does not fit widens its label, and the box grows to the
    // right with the bevel and "OK", so that nothing is cut off.
    int width = kAboutWidth;
    for (QLabel* label : {txtAbout1, txtAbout3, txtAbout4, txtAbout2, Label1, Label2}) {
        const int needed = label->fontMetrics().horizontalAdvance(label->text()) + 2;
        if (needed > label->width()) label->resize(needed, label->height());
        width = std::max(width, label->geometry().right() + 1 + kAboutRightMargin);
    }
    const int grown = width - kAboutWidth;
    setFixedSize(width, kAboutHeight);
    bvlAbout->resize(bvlAbout->width() + grown, bvlAbout->height());
    btnOK->move(btnOK->x() + grown, btnOK->y());
}

TfrmAbout::~TfrmAbout() = default;

void TfrmAbout::btnOKClick() {
    deck_.setEnabled(true);
    hide();
    deck_.activateWindow();
}

void TfrmAbout::closeEvent(QCloseEvent* event) {
    // The title bar's close button, the window menu and Alt+F4 are "OK".
    event->ignore();
    btnOKClick();
}

}  // namespace zoka
