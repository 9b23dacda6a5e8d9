#pragma once

#include "CInterfaceObserver.h"

#include <QObject>
#include <QString>

class CObjMain;

// The account's own requests: its balance asked afresh, its password
// changed, a problem report sent. The answers come as the hub's events and
// leave here as signals, inside the event's delivery: a slot that opens a
// box or a window posts it for later. GUI thread.
class AccountControl : public QObject, public CInterfaceObserver
{
    Q_OBJECT

public:
    explicit AccountControl(CObjMain& hub, QObject* parent = nullptr);
    ~AccountControl() override;

    // Asks the server for the balance; balanceUpdated answers.
    void RefreshBalance();
    // passwordChangeAnswered answers; nothing is asked without both texts.
    void ChangePassword(const QString& oldPass, const QString& newPass);
    // Queues the report, with the address to answer to (may be empty), for
    // the heartbeat to send when the client is otherwise idle.
    void SubmitFeedback(const QString& email, const QString& text);

    void UpdateObserver(CXEvent* event) override;

signals:
    void balanceUpdated(int fen);
    void passwordChangeAnswered(bool changed);

private:
    CObjMain& m_hub;
};
