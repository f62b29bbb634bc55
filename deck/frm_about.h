// The About box. While it is up the deck takes no input; "OK" or closing
// the box in any other way gives the deck back.
#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

namespace zoka {

class TfrmAbout;

// The program's one About box, set while it exists.
extern TfrmAbout* frmAbout;

class TfrmAbout : public QWidget {
    Q_OBJECT

public:
    TfrmAbout();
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
};

}  // namespace zoka
