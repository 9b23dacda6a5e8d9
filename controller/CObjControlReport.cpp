// Send reports of sent faxes: shown on request, saved by themselves when
// a fax finishes and the options ask for it.

#include "CExFun.h"
#include "CObjControl.h"
#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "CdlgSendReport.h"
#include "CdlgTessary.h"
#include "GbkCodec.h"
#include "LocalText.h"
#include "SendReport.h"
#include "SendReportSettings.h"
#include "WriteLog.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace
{
// The image of a sent fax, when it is here.
QString SentImage(CObjFaxInfoDB* db, uint32_t localId)
{
    const QString path = GbkCodec::PathFromGbk(db->GetFaxFilePath(localId, POOL_SEND));
    return QFileInfo::exists(path) ? path : QString();
}
} // namespace

void CObjControl::Ctl_SendReport()
{
    CObjFaxInfoDB* db = GetFaxInfoDB();
    const uint listId = GetCurFaxId();
    FAX_INFO_SEND fax;
    if (db == nullptr || listId == 0 || CObjFaxInfoDB::PoolOfSeq(listId) != POOL_SEND ||
        !db->SelectSendPool(CObjFaxInfoDB::FromPoolSeq(listId, POOL_SEND), &fax))
    {
        CExFun::ShowMessage(
            QStringLiteral("请先选中一份已发出的传真(营销传真没有逐个号码的发送报告)"));
        return;
    }
    const SendReport report(fax, SentImage(db, fax.fax_seq_id));
    auto* window = new CdlgSendReport(m_pMainWindow, report, SendReport::FileName(fax));
    window->show();
}

// Faxes that finished while their box was not watched get their final
// states with the fax lists.
void CObjControl::AutoSaveFinishedReports()
{
    const SendReportSettings settings = SendReportSettings::Load();
    CObjFaxInfoDB* db = GetFaxInfoDB();
    if (settings.mode == SendReportSettings::Never || db == nullptr)
        return;
    std::vector<uint32_t> finished;
    sqlite3_stmt* stmt = db->PrepareQuery(
        "SELECT * FROM tb_SendPool WHERE is_send_end=1 AND (time_end>=? OR time_up>=?);",
        SqlParams{SqlValue::Int(int(settings.since)), SqlValue::Int(int(settings.since))});
    FAX_INFO_SEND fax;
    while (db->StepSendPool(stmt, &fax))
        finished.push_back(fax.fax_seq_id);
    db->FinalizeQuery(stmt);
    for (uint32_t id : finished)
        AutoSaveSendReport(id);
}

// A report already in the folder is not written again: a fax's states may
// be told more than once after it has finished.
void CObjControl::AutoSaveSendReport(uint32_t localId)
{
    const SendReportSettings settings = SendReportSettings::Load();
    CObjFaxInfoDB* db = GetFaxInfoDB();
    FAX_INFO_SEND fax;
    if (settings.mode == SendReportSettings::Never || settings.folder.isEmpty() || db == nullptr ||
        !db->SelectSendPool(localId, &fax) || !fax.is_send_end ||
        qint64(fax.time_end != 0 ? fax.time_end : fax.time_up) < settings.since)
        return;
    const QString path = QDir(settings.folder).filePath(SendReport::FileName(fax));
    const bool failed = std::any_of(fax.numbers.begin(), fax.numbers.end(),
                                    [](const FAX_INFO_NUMBER& n) { return n.state_code == 3; });
    if (QFileInfo::exists(path) || (settings.mode == SendReportSettings::FailedOnly && !failed))
        return;
    const SendReport report(fax, SentImage(db, localId));
    QString error;
    if (!QDir().mkpath(settings.folder) || !report.WritePdf(path, &error))
        ShowStatusText(QStringLiteral("发送报告无法保存到 %1 %2").arg(settings.folder, error));
    else
        ShowStatusText(QStringLiteral("发送报告已保存: %1").arg(path));
}
