#pragma once

#include "CInterfaceObserver.h"

#include <QDialog>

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

// Changes the account's password: checks the three entries, hands the old
// and new password to the controller, and waits for the server's answer as
// an observer of the hub's events.
class CdlgModifyPass : public QDialog, public CInterfaceObserver
{
    Q_OBJECT

public:
    explicit CdlgModifyPass(QWidget* parent = nullptr);
    ~CdlgModifyPass() override;

    void UpdateObserver(CXEvent* event) override;

    Ui_CdlgModifyPass ui;

signals:
    // The user's change, once the texts passed the dialog's checks.
    void passwordChangeAsked(QString oldPass, QString newPass);

public slots:
    void Ctl_Modify();
};
