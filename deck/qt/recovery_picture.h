// The picture of a recovery in a window of its own, shown after "Recover a
// recording..." and after a recording that fell back to the recovery: the
// same picture as `zoka-tape recover --plot` writes, which can be saved as
// SVG or PNG.
#pragma once

#include <string>

#include <QByteArray>
#include <QWidget>

class QPushButton;
class QSvgWidget;

namespace zoka {

class RecoveryPicture : public QWidget {
    Q_OBJECT

public:
    // `tempFolder` is the deck's private temporary folder, where a picture
    // is written before it is saved under its name.
    RecoveryPicture(QWidget* parent, std::string tempFolder);

    // Shows `svg` (TimelineSvg) with `title` on the window.
    void ShowPicture(const QByteArray& svg, const QString& title);
    const QByteArray& Svg() const { return svg_; }

    // Saves the picture onto `path`: PNG when its name ends in ".png", else
    // SVG. On failure `problem` says why and the file is left as it was.
    bool SaveAs(const QString& path, QString& problem) const;

    QPushButton* btnSave;
    QPushButton* btnClose;

public Q_SLOTS:
    // Asks for a name and a kind (SVG or PNG) and saves.
    void btnSaveClick();

private:
    QSvgWidget* picture_;
    QByteArray svg_;
    std::string tempFolder_;
};

}  // namespace zoka
