/*
 * Passes account requests to the hub and turns the hub's answers back into signals. The
 * constructor attaches the object to the hub's subject and the destructor detaches it, so events
 * reach UpdateObserver between the two. Texts go to the hub in GBK.
 */
#include "AccountControl.h"

#include "CObjMain.h"
#include "CObjSubject.h"
#include "CobjtGetBalance.h"
#include "GbkCodec.h"
#include "XEvents.h"

AccountControl::AccountControl(CObjMain& hub, QObject* parent) : QObject(parent), m_hub(hub)
{
    m_hub.GetSubject()->Attach(this);
}

AccountControl::~AccountControl()
{
    m_hub.GetSubject()->Detach(this);
}

void AccountControl::RefreshBalance()
{
    m_hub.AddTask(new CobjtGetBalance());
}

void AccountControl::ChangePassword(const QString& oldPass, const QString& newPass)
{
    m_hub.ModifyPass(GbkCodec::FromUnicode(oldPass), GbkCodec::FromUnicode(newPass));
}

void AccountControl::SubmitFeedback(const QString& email, const QString& text)
{
    // The report goes out as one GBK text: a fixed prefix, the address, a hyphen, then the report.
    // An empty address leaves the prefix followed straight by the hyphen.
    m_hub.AddFeedback(
        GbkCodec::FromUnicode(QStringLiteral("(用户反馈):") + email + QLatin1Char('-') + text));
}

void AccountControl::UpdateObserver(CXEvent* event)
{
    // Any other event type is ignored. Each cast depends on the event's type matching its class.
    if (event->GetType() == XEVENT_BALANCE_UPDATE)
        emit balanceUpdated(static_cast<XBalanceUpdateEvent*>(event)->m_nBalance);
    else if (event->GetType() == XEVENT_MODIFY_PASS)
        emit passwordChangeAnswered(static_cast<XModifyPassEvent*>(event)->m_cResult != 0);
}
