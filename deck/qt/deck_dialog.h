// The deck's open and save dialogs: zoka::FileDialog on QFileDialog.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

class QWidget;

namespace zoka {

// A file dialog as the deck's commands see it: settings that can be changed
// before Execute, and the choice afterwards.
class FileDialog {
public:
    virtual ~FileDialog() = default;

    // Shows the dialog; true when the user confirmed a choice.
    virtual bool Execute() = 0;

    std::string FileName;            // full path of the choice after Execute
    std::vector<std::string> Files;  // every chosen file when AllowMultiSelect
    int FilterIndex = 1;             // 1: "EP Tape Files (*.tap)", 2: "All files (*)"
    bool AllowMultiSelect = false;
};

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
