#pragma once

#include <QWidget>

class QCheckBox;
class SendControl;
class QPushButton;
class QTreeWidget;

// The outbox send dialog's widgets, by the names the dialog reads and writes.
struct Ui_CdlgSendFax
{
    QTreeWidget* tree_WaitSendList = nullptr;
    QCheckBox* check_SelAll = nullptr;
    QCheckBox* check_Inverse = nullptr;
    QCheckBox* check_highlightSel = nullptr;
    QPushButton* btn_SendSelectFax = nullptr;

    void setupUi(QWidget* window);
};

// Lists the faxes waiting in the outbox with a check box each and queues an
// upload for every ticked one. Filled once when it is built; an empty outbox
// turns it into an offer to write a new fax. Deletes itself when closed.
class CdlgSendFax : public QWidget
{
    Q_OBJECT

public:
    // sending: where the outbox is read and the ticked faxes are queued.
    explicit CdlgSendFax(SendControl& sending, QWidget* parent = nullptr);

    Ui_CdlgSendFax ui;

signals:
    // 新建传真 in place of the empty outbox's list.
    void newFaxAsked();

public slots:
    void Ctl_SendFax();
    void Ctl_SelAll(bool bCheck);
    void Ctl_Inverse(bool bCheck);
    void Ctl_highlightSel(bool bCheck);
    void slot_SelChange();

private:
    void LoadOutbox();
    void ShowEmptyOutbox();
    bool IsNewFaxOffer() const;

    SendControl& m_sending;
};
