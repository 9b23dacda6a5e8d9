// Saving and sending new faxes: the compose and outbox windows opened, and
// faxes sent through the local modem. The steps of a save and the uploads
// live in SendControl.

#include "CExFun.h"
#include "CObjControl.h"
#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "CObjModemSend.h"
#include "CdlgCreateFax.h"
#include "CdlgSendFax.h"
#include "CdlgTessary.h"
#include "CobjtSendFax.h"
#include "GbkCodec.h"
#include "PageTextControl.h"
#include "PageTextReading.h"
#include "SendControl.h"
#include "SendReports.h"

#include <QFile>

namespace
{
// The steps of a save, as Ctl_SaveNewFax takes them.
FAX_INFO_CREATE RowOf(const STU_dlgCreateData& d, CLIB_LOCAL_BOX_TYPE box, uint32_t id)
{
    return SendControl::NewFaxRow(d, box, id);
}

void DropOldTimedSend(STU_dlgCreateData& d)
{
    SendControl::DropOldTimedSend(d);
}

bool IsEditingDraft(const STU_dlgCreateData& d)
{
    return SendControl::IsEditingDraft(d);
}

FirstFaxImage FindFirstImg(const STU_dlgCreateData& d, const FAX_INFO_CREATE& stuCreate)
{
    return SendControl::FindFirstImg(d, stuCreate);
}

QList<uint> StoreNewFax(STU_dlgCreateData& d, CLIB_LOCAL_BOX_TYPE FaxType, uint32_t firstId,
                        const std::string& image, const QString& failure, QString* conversionError)
{
    return SendControl::StoreNewFax(d, FaxType, firstId, image, failure, conversionError);
}

void RemovePath(const std::string& path)
{
    if (!path.empty())
        QFile::remove(GbkCodec::PathFromGbk(path));
}
} // namespace

QString CObjControl::PageLimitRefusal(int pages, bool withCover)
{
    const int total = pages + (withCover ? 1 : 0);
    const std::string refusal = CobjtSendFax::PagesRefusal(total);
    if (refusal.empty())
        return QString();
    return QStringLiteral("%1,不能发送:此传真共%2页%3.")
        .arg(GbkCodec::ToUnicode(refusal))
        .arg(total)
        .arg(withCover ? QStringLiteral("(含封面)") : QString());
}

QList<uint> CObjControl::Ctl_SaveNewFax(STU_dlgCreateData* pstuDlgData, CLIB_LOCAL_BOX_TYPE FaxType,
                                        QString* conversionError)
{
    CObjFaxInfoDB* db = GetFaxInfoDB();
    if (pstuDlgData == nullptr || db == nullptr)
        return {};
    STU_dlgCreateData& d = *pstuDlgData;
    DropOldTimedSend(d);
    // The image is made before the transaction opens: a conversion takes
    // its time, which the store must not wait out locked.
    const uint32_t firstId = IsEditingDraft(d) ? d.uLocalSeq : db->NextCreateSeq();
    GetObjMain()->TakeLastError(); // an older failure is not this save's
    const std::string image = CreateFirstImg(&d, RowOf(d, FaxType, firstId));
    // A fax whose attachments cannot be converted is not stored: without
    // pages it could only fail later, and the user is still at the window.
    const std::string failure = image.empty() ? GetObjMain()->TakeLastError() : "";
    return StoreNewFax(d, FaxType, firstId, image, GbkCodec::ToUnicode(failure), conversionError);
}

// The first row's image: the draft's own when it is current, the source
// fax's copied when that is the only attachment, else converted here unless
// the server converts. Empty when there is none; the reason of a failed
// conversion waits in the hub (TakeLastError) for the caller.
std::string CObjControl::CreateFirstImg(const STU_dlgCreateData* pstuDlgData,
                                        const FAX_INFO_CREATE& stuCreate)
{
    if (pstuDlgData == nullptr)
        return std::string();
    const FirstFaxImage found = FindFirstImg(*pstuDlgData, stuCreate);
    if (!found.needsConversion)
        return found.path;
    const std::string converted = GetObjMain()->ConvertRecordAttachments(stuCreate);
    if (!converted.empty())
        return converted;
    RemovePath(found.path);
    return std::string();
}

void CObjControl::Ctl_CreateNewFax()
{
    const STU_dlgCreateData fresh;
    auto* window = new CdlgCreateFax(m_pMainWindow, &fresh);
    window->show();
}

void CObjControl::Ctl_SendFax()
{
    auto* dialog = new CdlgSendFax(nullptr);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}

void CObjControl::Ctl_ChangeSend()
{
    m_pSending->ForwardFax(GetCurFaxId());
}

void CObjControl::Ctl_DoubleClickedItem(QTreeWidgetItem*, int)
{
    if (GetCurSelGroup() == GROUP_RECYCLE)
        return;
    m_pSending->OpenStoredFax(GetCurFaxId());
}

QMap<uint, uint> CObjControl::SendThroughModem(const QList<uint>& createIds)
{
    const QMap<uint, uint> ids = m_pModemSend->SendCreated(createIds);
    if (m_pPageText != nullptr && !ids.isEmpty() && !m_pageTextModemPause)
        m_pageTextModemPause = m_pPageText->Reading().PauseWhileHeld();
    UpdateBoxCounts();
    if (!ids.isEmpty())
        setGroupsCurrentItem(GROUP_SENDING);
    return ids;
}

// The boxes and the report follow the modem's calls as they follow the
// service's state answers.
void CObjControl::ModemFaxChanged(quint32 localId)
{
    UpdateBoxCounts();
    const CURRENT_SEL_GROUPS shown = GetCurSelGroup();
    if (shown == GROUP_SENDING || shown == GROUP_SUCCEEDED || shown == GROUP_FAILED ||
        shown == GROUP_SENT)
        RefreshFaxList();
    m_pSendReports->FaxChanged(localId);
}
