// Saving and sending new faxes: the compose and outbox windows opened, and
// faxes sent through the local modem. The steps of a save and the uploads
// live in SendControl.

#include "CExFun.h"
#include "CObjControl.h"
#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "CObjModemSend.h"
#include "ClientDialogs.h"
#include "CobjtSendFax.h"
#include "GbkCodec.h"
#include "PageTextControl.h"
#include "PageTextReading.h"
#include "SendControl.h"
#include "SendReportControl.h"
#include "SessionControl.h"

void CObjControl::Ctl_CreateNewFax()
{
    if (m_pDialogs != nullptr)
        m_pDialogs->OpenCompose(STU_dlgCreateData());
}

void CObjControl::Ctl_SendFax()
{
    if (m_pDialogs != nullptr)
        m_pDialogs->OpenSendFax();
}

void CObjControl::Ctl_ChangeSend()
{
    m_pSending->ForwardFax(GetCurFaxId());
}

void CObjControl::Ctl_DoubleClickedItem()
{
    if (m_pBoxes->GetCurSelGroup() == GROUP_RECYCLE)
        return;
    m_pSending->OpenStoredFax(GetCurFaxId());
}

QMap<uint, uint> CObjControl::SendThroughModem(const QList<uint>& createIds)
{
    const QMap<uint, uint> ids = m_pModemSend->SendCreated(createIds);
    if (m_pPageText != nullptr && !ids.isEmpty() && !m_pageTextModemPause)
        m_pageTextModemPause = m_pPageText->Reading().PauseWhileHeld();
    m_pBoxes->UpdateBoxCounts();
    if (!ids.isEmpty())
        m_pBoxes->setGroupsCurrentItem(GROUP_SENDING);
    return ids;
}

// The boxes and the report follow the modem's calls as they follow the
// service's state answers.
void CObjControl::ModemFaxChanged(quint32 localId)
{
    m_pBoxes->UpdateBoxCounts();
    const CURRENT_SEL_GROUPS shown = m_pBoxes->GetCurSelGroup();
    if (shown == GROUP_SENDING || shown == GROUP_SUCCEEDED || shown == GROUP_FAILED ||
        shown == GROUP_SENT)
        RefreshFaxList();
    m_pSendReports->FaxChanged(localId);
}
