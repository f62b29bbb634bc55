// The deck's open and save dialogs: zoka::FileDialog on QFileDialog.
#pragma once

#include <functional>

#include <QString>
#include <QStringList>

#include "tape/deck_services.h"

class QWidget;

namespace zoka {

class DeckFileDialog : public FileDialog {
public:
    enum class Kind { Open, Save };

    // `parent` is asked for at every Execute, since the window that should
    // own the dialog can change (the deck takes no input while About is up).
    using ParentFinder = std::function<QWidget*()>;

    DeckFileDialog(Kind kind, ParentFinder parent);

    // Shows the dialog modally. On a confirmed choice: FileName and Files
    // hold full paths, FilterIndex the filter in use, and the chosen file's
    // folder becomes the process's current folder. A name without suffix
    // gets ".tap": always when saving; when opening, only if that names a
    // file and the bare name does not.
    bool Execute() override;

    QString InitialDir;

    // "EP Tape Files (*.tap)" and "All files (*)", in that order.
    static QStringList Filters();

private:
    Kind kind_;
    ParentFinder parent_;
};

}  // namespace zoka
