#pragma once

#include <QDialog>

class AccountControl;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

struct Ui_CdlgModifyPass
{
    QGroupBox* groupBox = nullptr;
    QLabel* label = nullptr;
    QLabel* label_2 = nullptr;
    QLabel* label_3 = nullptr;
    QLineEdit* edt_OldPass = nullptr;
    QLineEdit* edt_NewPass = nullptr;
    QLineEdit* edt_newPassAgain = nullptr;
    QPushButton* btn_Modify = nullptr;

    void setupUi(QDialog* dialog);
};

// Changes the account's password: checks the three entries, asks the
// account part for the change and shows the server's answer.
class CdlgModifyPass : public QDialog
{
    Q_OBJECT

public:
    explicit CdlgModifyPass(AccountControl& account, QWidget* parent = nullptr);

    Ui_CdlgModifyPass ui;

public slots:
    void Ctl_Modify();

private:
    void ShowAnswer(bool changed);

    AccountControl& m_account;
};
