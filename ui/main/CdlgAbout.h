#pragma once

#include <QDialog>

class QLabel;

struct Ui_CdlgAbout
{
    QLabel* label = nullptr;
    QLabel* label_2 = nullptr;
    QLabel* label_MainVer = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* lab_LinkReg = nullptr;

    void setupUi(QDialog* dialog);
};

// The product picture, the versions, the company line and a link to the
// maker's web site.
class CdlgAbout : public QDialog
{
    Q_OBJECT

public:
    explicit CdlgAbout(QWidget* parent = nullptr);

    Ui_CdlgAbout ui;
};
