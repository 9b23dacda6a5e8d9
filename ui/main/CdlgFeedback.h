#pragma once

#include <QDialog>

class AccountControl;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

struct Ui_CdlgFeedback
{
    QLabel* label = nullptr;
    QTextEdit* edt_feedback = nullptr;
    QLabel* label_2 = nullptr;
    QLineEdit* edt_email = nullptr;
    QPushButton* btn_submit = nullptr;

    void setupUi(QDialog* dialog);
};

// A problem report or suggestion with an optional e-mail address. Nothing is
// sent from here: the report joins the feedback queue, which the heartbeat
// uploads when the client is otherwise idle.
class CdlgFeedback : public QDialog
{
    Q_OBJECT

public:
    explicit CdlgFeedback(AccountControl& account, QWidget* parent = nullptr);

    // The longest report the field keeps.
    static constexpr int kMaxReportLength = 200;

    Ui_CdlgFeedback ui;

private slots:
    void slot_submit();
    void slot_textChange();

private:
    AccountControl& m_account;
};
