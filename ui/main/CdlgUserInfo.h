#pragma once

#include <QWidget>

class AccountControl;
class QGroupBox;
class QLabel;
class QPushButton;

struct Ui_CdlgUserInfo
{
    QGroupBox* groupBox = nullptr;
    QLabel* label = nullptr;
    QLabel* label_5 = nullptr;
    QLabel* label_2 = nullptr;
    QLabel* label_7 = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* label_6 = nullptr;
    QLabel* label_4 = nullptr;
    QLabel* label_8 = nullptr;
    QPushButton* pushButton = nullptr;

    void setupUi(QWidget* window);
};

// The account: user name, company, balance and the marketing service. The
// balance known from the login is shown at once, marked as being refreshed,
// and replaced when the balance query answers.
class CdlgUserInfo : public QWidget
{
    Q_OBJECT

public:
    explicit CdlgUserInfo(AccountControl& account, QWidget* parent = nullptr);

    void SetUserName(const QString& text);
    void SetCorpName(const QString& text);
    // Fen; also asks the server for the current balance.
    void SetBalance(int fen);
    void SetMarketing(bool open);

    Ui_CdlgUserInfo ui;

private slots:
    void slot_Close();

private:
    void ShowBalance(int fen);

    AccountControl& m_account;
};
