// The program's help, compiled in: a help window that shows one topic at a
// time, and a topics dialog with the contents, an index of keywords and a
// full-text search.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;

namespace zoka {

struct HelpTopic {
    QString File;          // resource path, ":/help/..."
    QString Title;         // from the page's <title>
    QStringList Keywords;  // from <meta name="keywords">
    QString Text;          // the page as plain text, for the search
};

// Every topic, in the order of their file names; the first is the contents
// topic.
const QList<HelpTopic>& HelpTopics();

// Topics whose text contains every word of `words` (case-insensitive).
QList<const HelpTopic*> SearchHelp(const QString& words);

class HelpWindow : public QWidget {
    Q_OBJECT

public:
    HelpWindow();
    // Shows the window with the topic of `file` (a resource path).
    void ShowTopic(const QString& file);
    void ShowContents() { ShowTopic(HelpTopics().front().File); }
    QString CurrentTopic() const;

    QTextBrowser* Browser() const { return browser_; }

private:
    QTextBrowser* browser_;
};

class HelpTopicsDialog : public QDialog {
    Q_OBJECT

public:
    explicit HelpTopicsDialog(HelpWindow& window);

    QTabWidget* Tabs() const { return tabs_; }
    QListWidget* ContentsList() const { return contents_; }
    QListWidget* IndexList() const { return index_; }
    QLineEdit* IndexFilter() const { return indexFilter_; }
    QListWidget* SearchResults() const { return results_; }
    QLineEdit* SearchWords() const { return searchWords_; }

    // Opens the topic of the selected entry of the current tab.
    void DisplaySelected();

private:
    void FillIndex();
    void RunSearch();

    HelpWindow& window_;
    QTabWidget* tabs_;
    QListWidget* contents_;
    QLineEdit* indexFilter_;
    QListWidget* index_;
    QLineEdit* searchWords_;
    QListWidget* results_;
};

}  // namespace zoka
