/*
 * Displays an SVG in its own window and exports it as SVG or PNG. ShowPicture keeps the bytes in
 * svg_, and SaveAs works from those bytes rather than from the widget, so the size of the window
 * has no effect on the saved picture. The save button leads through btnSaveClick, which settles
 * the path and its suffix, to SaveAs, which builds a temporary file and puts it onto the target
 * only once it is complete.
 */
#include "deck/qt/recovery_picture.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QVBoxLayout>

#include "format/plain_file.h"
#include "operations/temp_result.h"

namespace zoka {

namespace {

// A PNG is drawn at twice the picture's own size, sharp on a screen at 2x.
constexpr int kPngScale = 2;

// btnSaveClick offers these texts and compares the dialog's selected filter with kPngFilter, so
// both places must use the same string.
const QString kSvgFilter = QStringLiteral("SVG picture (*.svg)");
const QString kPngFilter = QStringLiteral("PNG image (*.png)");

}  // namespace

RecoveryPicture::RecoveryPicture(QWidget* parent, std::string tempFolder)
    : QWidget(parent, Qt::Window), tempFolder_(std::move(tempFolder)) {
    setObjectName(QStringLiteral("RecoveryPicture"));
    picture_ = new QSvgWidget(this);
    picture_->renderer()->setAspectRatioMode(Qt::KeepAspectRatio);
    picture_->setMinimumSize(500, 300);
    btnSave = new QPushButton(QStringLiteral("Save as..."), this);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    // The stretch of 1 gives the picture all the extra height when the window grows.
    layout->addWidget(picture_, 1);
    layout->addLayout(buttons);
    connect(btnSave, &QPushButton::clicked, this, &RecoveryPicture::btnSaveClick);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
}

void RecoveryPicture::ShowPicture(const QByteArray& svg, const QString& title) {
    svg_ = svg;
    picture_->load(svg_);
    // The aspect mode belongs to the loaded document, so it has to be set after each load or the
    // picture would stretch with the window.
    picture_->renderer()->setAspectRatioMode(Qt::KeepAspectRatio);
    setWindowTitle(title);
    // At its own size where the screen has room for it.
    const QSize own = picture_->renderer()->defaultSize();
    // Adds room for the button row and the margins: a 600 x 300 picture with a 25 pixel high
    // button asks for 620 x 355.
    resize(own.width() + 20, own.height() + btnSave->sizeHint().height() + 30);
    show();
    raise();
}

// The suffix alone picks the format, in any case of letters, so "A.PNG" is a PNG and any other
// name gets SVG data.
bool RecoveryPicture::SaveAs(const QString& path, QString& problem) const {
    const bool png = path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive);
    const std::filesystem::path temp = TempFilePath(tempFolder_, png ? "~zokamp.png" : "~zokamp.svg");
    if (temp.empty()) {
        problem = QStringLiteral("no private temporary folder");
        return false;
    }
    bool written = false;
    if (png) {
        // Draws at the document's own size times kPngScale: 600 x 300 becomes 1200 x 600 pixels. A
        // new QImage holds undefined pixels, so it is filled with white before the picture goes on
        // top.
        QSvgRenderer renderer(svg_);
        QImage image(renderer.defaultSize() * kPngScale, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        renderer.render(&painter);
        // Painting has to be finished before the image is saved.
        painter.end();
        written = image.save(QFile::decodeName(QByteArray::fromStdString(temp.string())), "PNG");
        if (!written) problem = QStringLiteral("the PNG image could not be written");
    } else {
        PlainFile file = PlainFile::Create(temp);
        file.Write(
            std::span(reinterpret_cast<const std::uint8_t*>(svg_.constData()), static_cast<std::size_t>(svg_.size())));
        written = file.Close();
        if (!written) problem = QString::fromStdString(file.Problem());
    }
    std::string reason;
    const std::filesystem::path target(QFile::encodeName(path).toStdString());
    // The short circuit keeps a failed temporary file away from the target. In that case `reason`
    // stays empty and the problem noted above stands; otherwise SaveOnto's reason replaces it.
    written = written && SaveOnto(temp, target, &reason);
    if (!written && !reason.empty()) problem = QString::fromStdString(reason);
    // Reached after success and failure alike, so no temporary file is left for the next save.
    DeleteFileQuietly(temp);
    return written;
}

void RecoveryPicture::btnSaveClick() {
    QFileDialog dialog(this, QStringLiteral("Save the picture"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({kSvgFilter, kPngFilter});
    dialog.selectFile(QStringLiteral("recovery.svg"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    QString path = dialog.selectedFiles().first();
    // A name without either suffix takes the kind chosen.
    if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) &&
        !path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        // "tape" with the PNG filter becomes "tape.png", and "tape.wav" with the SVG filter
        // becomes "tape.wav.svg".
        path += dialog.selectedNameFilter() == kPngFilter ? QStringLiteral(".png") : QStringLiteral(".svg");
    }
    QString problem;
    if (!SaveAs(path, problem)) {
        QMessageBox::warning(this, QStringLiteral("Save the picture"),
                             QStringLiteral("Can't save the picture: %1: %2").arg(path, problem));
    }
}

}  // namespace zoka
