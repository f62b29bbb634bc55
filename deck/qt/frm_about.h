// The About box. While it is up the deck takes no input; "OK" or closing
// the box in any other way gives the deck back.
#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

namespace zoka {

class TfrmMain;

class TfrmAbout : public QWidget {
    Q_OBJECT

public:
    // `deck` must outlive the box; it is given back when the box goes.
    explicit TfrmAbout(TfrmMain& deck);
    ~TfrmAbout() override;

    QLabel* icnAbout;
    QFrame* bvlAbout;
    QLabel* imgAbout;
    QLabel* txtAbout1;
    QLabel* txtAbout3;
    QLabel* txtAbout4;
    QLabel* txtAbout2;
    QLabel* Label1;
    QLabel* Label2;
    QPushButton* btnOK;

public Q_SLOTS:
    void btnOKClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TfrmMain& deck_;
};

}  // namespace zoka
