#pragma once

#include "CInterfaceObserver.h"

#include <QWidget>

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
class CdlgUserInfo : public QWidget, public CInterfaceObserver
{
    Q_OBJECT

public:
    explicit CdlgUserInfo(QWidget* parent = nullptr);
    ~CdlgUserInfo() override;

    void SetUserName(const QString& text);
    void SetCorpName(const QString& text);
    // Fen; also asks the server for the current balance.
    void SetBalance(int fen);
    void SetMarketing(bool open);
    void UpdateObserver(CXEvent* event) override;

    Ui_CdlgUserInfo ui;

private slots:
    void slot_Close();
};
