/*
 * Reads the HTML pages under the help resource folder once into a static list of topics, and shows
 * them through a browser window and a dialog with three tabs. An entry that stands for a topic
 * carries the page's resource path under kFileRole. DisplaySelected reads that path back, hides
 * the dialog and passes the path to HelpWindow, which turns it into a URL. SearchHelp and the
 * index hold pointers into the static list, so its elements must stay where they are once it is
 * built.
 */
#include "deck/qt/help.h"

#include <map>

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace zoka {

namespace {

constexpr char kHelpFolder[] = ":/help";

// Title and keywords come from the raw HTML, the search text from the rendered page. A page that
// can't be opened still yields a topic, with File set and the rest empty.
HelpTopic ReadTopic(const QString& file) {
    QFile page(file);
    HelpTopic topic;
    topic.File = file;
    if (!page.open(QIODevice::ReadOnly)) return topic;
    const QString html = QString::fromUtf8(page.readAll());
    // The lazy match stops at the first closing tag, and the dot option lets a title run over
    // several lines.
    static const QRegularExpression title(QStringLiteral("<title>(.*?)</title>"),
                                          QRegularExpression::DotMatchesEverythingOption);
    // Matches just this spelling: name before content, double quotes, single spaces. A page that
    // writes the tag otherwise gets no keywords.
    static const QRegularExpression keywords(QStringLiteral("<meta name=\"keywords\" content=\"([^\"]*)\""));
    if (const auto match = title.match(html); match.hasMatch()) topic.Title = match.captured(1).trimmed();
    if (const auto match = keywords.match(html); match.hasMatch()) {
        // "tape, load,,save" gives "tape", "load" and "save": the empty part is dropped, and the
        // blank before "load" is trimmed below.
        for (const QString& keyword : match.captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            topic.Keywords << keyword.trimmed();
        }
    }
    QTextDocument document;
    document.setHtml(html);
    // Plain text keeps a search from hitting tag and attribute names.
    topic.Text = document.toPlainText();
    return topic;
}

QList<HelpTopic> LoadTopics() {
    QList<HelpTopic> topics;
    const QDir folder(QString::fromUtf8(kHelpFolder));
    // Sorting by name fixes the order of the topics, and with it which page ShowContents opens:
    // the first one.
    for (const QString& name : folder.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name)) {
        topics << ReadTopic(folder.filePath(name));
    }
    return topics;
}

QUrl TopicUrl(const QString& file) {
    // ":/help/x.html" -> "qrc:/help/x.html", so that links between topics resolve.
    return QUrl(QStringLiteral("qrc") + file);
}

const HelpTopic* TopicOfFile(const QString& file) {
    for (const HelpTopic& topic : HelpTopics()) {
        if (topic.File == file) return &topic;
    }
    return nullptr;
}

constexpr int kFileRole = Qt::UserRole;

}  // namespace

// The first call reads and parses all pages; later calls return the same list, so pointers to its
// topics stay valid until the program ends.
const QList<HelpTopic>& HelpTopics() {
    static const QList<HelpTopic> topics = LoadTopics();
    return topics;
}

// Words are matched as substrings, so "tap" finds "tape". One word may be in the title and another
// in the text.
QList<const HelpTopic*> SearchHelp(const QString& words) {
    const QStringList wanted = words.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QList<const HelpTopic*> found;
    // Without this, `all` would stay true for each topic and a blank search would find everything.
    if (wanted.isEmpty()) return found;
    for (const HelpTopic& topic : HelpTopics()) {
        bool all = true;
        for (const QString& word : wanted) {
            if (!topic.Text.contains(word, Qt::CaseInsensitive) && !topic.Title.contains(word, Qt::CaseInsensitive)) {
                all = false;
                break;
            }
        }
        if (all) found << &topic;
    }
    return found;
}

HelpWindow::HelpWindow() : QWidget(nullptr, Qt::Window) {
    setObjectName(QStringLiteral("helpWindow"));
    setWindowTitle(QStringLiteral("ZOKA Help"));
    resize(520, 560);

    auto* contents = new QPushButton(QStringLiteral("Contents"), this);
    auto* back = new QPushButton(QStringLiteral("Back"), this);
    auto* forward = new QPushButton(QStringLiteral("Forward"), this);
    browser_ = new QTextBrowser(this);
    browser_->setOpenExternalLinks(true);
    // There is no history yet; the browser's two signals below switch the buttons from here on.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(contents, &QPushButton::clicked, this, &HelpWindow::ShowContents);
    connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(contents);
    buttons->addWidget(back);
    buttons->addWidget(forward);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(browser_);

    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
}

void HelpWindow::ShowTopic(const QString& file) {
    browser_->setSource(TopicUrl(file));
    show();
    raise();
    activateWindow();
}

// Undoes TopicUrl: "qrc:/help/x.html" has the path "/help/x.html", which becomes ":/help/x.html",
// the form HelpTopic::File uses. Before a page is shown the result is just ":".
QString HelpWindow::CurrentTopic() const {
    const QUrl source = browser_->source();
    return QStringLiteral(":") + source.path();
}

// Keeps a reference to `window`, which must therefore outlive the dialog.
HelpTopicsDialog::HelpTopicsDialog(HelpWindow& window) : window_(window) {
    setObjectName(QStringLiteral("helpTopics"));
    setWindowTitle(QStringLiteral("Help Topics: ZOKA Help"));
    resize(380, 420);

    tabs_ = new QTabWidget(this);

    contents_ = new QListWidget;
    for (const HelpTopic& topic : HelpTopics()) {
        auto* item = new QListWidgetItem(topic.Title, contents_);
        item->setData(kFileRole, topic.File);
    }
    contents_->setCurrentRow(0);
    tabs_->addTab(contents_, QStringLiteral("Contents"));

    auto* indexPage = new QWidget;
    indexFilter_ = new QLineEdit;
    indexFilter_->setPlaceholderText(QStringLiteral("Type the first letters of the word"));
    index_ = new QListWidget;
    auto* indexLayout = new QVBoxLayout(indexPage);
    indexLayout->addWidget(indexFilter_);
    indexLayout->addWidget(index_);
    tabs_->addTab(indexPage, QStringLiteral("Index"));
    FillIndex();
    connect(indexFilter_, &QLineEdit::textChanged, this, [this](const QString& start) {
        QListWidgetItem* first = nullptr;
        for (int row = 0; row < index_->count(); ++row) {
            QListWidgetItem* item = index_->item(row);
            // An empty filter is the start of any text, so clearing the field brings all rows
            // back.
            const bool match = item->text().startsWith(start, Qt::CaseInsensitive);
            item->setHidden(!match);
            if (match && first == nullptr) first = item;
        }
        // With no match this is null and clears the selection, so DisplaySelected does nothing.
        index_->setCurrentItem(first);
    });

    auto* searchPage = new QWidget;
    searchWords_ = new QLineEdit;
    searchWords_->setPlaceholderText(QStringLiteral("Words to find"));
    auto* find = new QPushButton(QStringLiteral("Find"));
    results_ = new QListWidget;
    auto* searchLine = new QHBoxLayout;
    searchLine->addWidget(searchWords_);
    searchLine->addWidget(find);
    auto* searchLayout = new QVBoxLayout(searchPage);
    searchLayout->addLayout(searchLine);
    searchLayout->addWidget(results_);
    tabs_->addTab(searchPage, QStringLiteral("Search"));
    connect(find, &QPushButton::clicked, this, &HelpTopicsDialog::RunSearch);
    connect(searchWords_, &QLineEdit::returnPressed, this, &HelpTopicsDialog::RunSearch);

    auto* display = new QPushButton(QStringLiteral("Display"));
    auto* close = new QPushButton(QStringLiteral("Close"));
    display->setDefault(true);
    connect(display, &QPushButton::clicked, this, &HelpTopicsDialog::DisplaySelected);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    for (QListWidget* list : {contents_, index_, results_}) {
        connect(list, &QListWidget::itemActivated, this, &HelpTopicsDialog::DisplaySelected);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(display);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addLayout(buttons);
}

void HelpTopicsDialog::FillIndex() {
    // keyword -> topics that list it, sorted without regard to case
    std::map<QString, QList<const HelpTopic*>> keywords;
    for (const HelpTopic& topic : HelpTopics()) {
        // Lower case makes "Tape" and "tape" one entry; the map keeps the entries sorted.
        for (const QString& keyword : topic.Keywords) keywords[keyword.toLower()] << &topic;
    }
    for (const auto& [keyword, topics] : keywords) {
        for (const HelpTopic* topic : topics) {
            // A keyword of one topic stands alone, as "tape". Shared by topics titled Loading and
            // Saving, it gives two rows, "tape (Loading)" and "tape (Saving)".
            const QString text =
                topics.size() == 1 ? keyword : keyword + QStringLiteral(" (") + topic->Title + QLatin1Char(')');
            auto* item = new QListWidgetItem(text, index_);
            item->setData(kFileRole, topic->File);
        }
    }
}

void HelpTopicsDialog::RunSearch() {
    results_->clear();
    for (const HelpTopic* topic : SearchHelp(searchWords_->text())) {
        auto* item = new QListWidgetItem(topic->Title, results_);
        item->setData(kFileRole, topic->File);
    }
    if (results_->count() > 0) {
        results_->setCurrentRow(0);
    } else {
        // This row carries no path, so DisplaySelected ignores it.
        new QListWidgetItem(QStringLiteral("No topic contains these words."), results_);
    }
}

void HelpTopicsDialog::DisplaySelected() {
    auto* list = qobject_cast<QListWidget*>(tabs_->currentWidget());
    // The Contents page is itself a list; the other two pages are plain widgets around one, so the
    // cast fails there. Index 1 relies on the order of the addTab calls.
    if (list == nullptr) list = tabs_->currentIndex() == 1 ? index_ : results_;
    const QListWidgetItem* item = list->currentItem();
    if (item == nullptr || item->isHidden()) return;
    const QString file = item->data(kFileRole).toString();
    if (file.isEmpty() || TopicOfFile(file) == nullptr) return;
    // Hiding keeps the filter text and the search results in place.
    hide();
    window_.ShowTopic(file);
}

}  // namespace zoka
