#include "deck/qt/deck_dialog.h"

#include <algorithm>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>

namespace zoka {

namespace {

QString FromPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
std::string ToPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

constexpr char kDefaultSuffix[] = "tap";
// Room for a file's name, size, type and date side by side.
constexpr QSize kDialogSize(820, 480);

// Qt's own dialog opens too narrow for its columns, and gives the type and
// the date less room than they take: each column is made as wide as what it
// lists whenever a folder has been read, and the user may still change it.
void ShowColumnsInFull(QFileDialog& dialog) {
    dialog.resize(dialog.sizeHint().expandedTo(kDialogSize));
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* files = dialog.findChild<QFileSystemModel*>();
    if (view == nullptr || files == nullptr) return;
    QObject::connect(files, &QFileSystemModel::directoryLoaded, view,
                     [view] { view->header()->resizeSections(QHeaderView::ResizeToContents); });
}

// "game" becomes "game.tap" when only the latter exists.
QString WithDefaultSuffix(const QString& file) {
    const QFileInfo chosen(file);
    if (chosen.exists() || !chosen.suffix().isEmpty()) return chosen.absoluteFilePath();
    const QFileInfo withSuffix(chosen.absoluteFilePath() + QLatin1Char('.') + QString::fromUtf8(kDefaultSuffix));
    return withSuffix.exists() ? withSuffix.absoluteFilePath() : chosen.absoluteFilePath();
}

bool IsPattern(const QString& name) { return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?')); }

}  // namespace

DeckFileDialog::DeckFileDialog(Kind kind, ParentFinder parent) : kind_(kind), parent_(std::move(parent)) {}

QStringList DeckFileDialog::Filters() {
    return {QStringLiteral("EP Tape Files (*.tap)"), QStringLiteral("All files (*)")};
}

bool DeckFileDialog::Execute() {
    const bool open = kind_ == Kind::Open;
    QFileDialog dialog(parent_ != nullptr ? parent_() : nullptr,
                       open ? QStringLiteral("Open") : QStringLiteral("Save As"));
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // An open dialog takes any name, so a name that does not exist reaches
    // the operation, which reports that it can't read it.
    dialog.setFileMode(open && AllowMultiSelect ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
    dialog.setNameFilters(Filters());
    const int filter = std::clamp(FilterIndex, 1, 2);
    dialog.selectNameFilter(Filters().at(filter - 1));
    // Qt would add the suffix to every name typed or picked in an open
    // dialog, files without one included; there it is added below, only
    // when it names a file that the bare name does not.
    if (!open) dialog.setDefaultSuffix(QString::fromUtf8(kDefaultSuffix));
    if (!InitialDir.isEmpty()) dialog.setDirectory(InitialDir);
    ShowColumnsInFull(dialog);

    const QString name = FromPath(FileName);
    if (!name.isEmpty() && !IsPattern(name)) {
        const QFileInfo info(name);
        if (info.isAbsolute()) dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
    }

    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;

    Files.clear();
    for (const QString& file : chosen)
        Files.push_back(ToPath(open ? WithDefaultSuffix(file) : QFileInfo(file).absoluteFilePath()));
    FileName = Files.front();
    FilterIndex = std::max<int>(1, static_cast<int>(Filters().indexOf(dialog.selectedNameFilter())) + 1);
    // Operations open the chosen file by its bare name from here on.
    QDir::setCurrent(QFileInfo(FromPath(FileName)).absolutePath());
    return true;
}

}  // namespace zoka
