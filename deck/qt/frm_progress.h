// The output box: a small tool window beside the deck that logs, line by
// line, what the program does. It shows itself with each report unless the
// user has hidden it, and always sits flush against the deck's right edge.
// The user may resize it.
#pragma once

#include <QStringList>
#include <QWidget>

class QPlainTextEdit;

namespace zoka {

class TfrmMain;

class TfrmProgress : public QWidget {
    Q_OBJECT

public:
    // `deck` must outlive the box.
    explicit TfrmProgress(TfrmMain& deck);
    ~TfrmProgress() override;

    QPlainTextEdit* memProgress;

    // Appends one line; an empty text changes nothing at all.
    void ReportLine(const QString& text);
    void ReportLine(const char* text);
    // Appends the message of `code` and "Process TERMINATED".
    void ReportError(unsigned code);
    // Left edge at the deck's right edge, top edges level.
    void PlaceOutputBox();
    // Drawn with the deck at `scale` (1 to 3): the text that many times its
    // size, and the box that many times its width and height at 1x.
    void ApplyScale(int scale);
    void EmptyLog();

    // The log, oldest line first.
    QStringList Lines() const;

    // While the deck is minimised a report does not show the box; it asks
    // for it to be shown when the deck comes back.
    bool ShowWhenDeckRestored = false;

protected:
    // A width the user gives the box is kept for the next start.
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowBeforeReport();
    void AppendLine(const QString& text);
    void ReturnFocusToDeck();

    TfrmMain& deck_;
    int scale_ = 1;
    // Set while ApplyScale resizes the box: its width at 1x stays the same.
    bool scaling_ = false;
};

}  // namespace zoka
