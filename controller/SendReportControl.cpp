/*
 * Routes send-report work between the GUI thread and a writer object adopted by a worker thread.
 * Each request is posted to the writer with invokeMethod and carries copies of the settings and
 * user directory taken at that moment. m_nPending counts the requests until the writer's done
 * signal brings it back to zero, and then idle is emitted. Settings are reloaded only when the
 * user directory or the settings generation changes, and the writer's looked reports move the
 * look-from time forward for the same user only.
 */
#include "SendReportControl.h"

#include "CExFun.h"
#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "ClientDialogs.h"
#include "SendReport.h"
#include "SendReportWriter.h"

#include <algorithm>

SendReportControl::SendReportControl(CObjMain& hub, QObject* parent)
    : QObject(parent), m_hub(hub), m_pWriter(new SendReportWriter)
{
    m_thread.Adopt(m_pWriter);
    connect(m_pWriter, &SendReportWriter::saved, this, &SendReportControl::saved);
    connect(m_pWriter, &SendReportWriter::failed, this, &SendReportControl::failed);
    connect(m_pWriter, &SendReportWriter::looked, this,
            [this](const QString& userDir, qint64 newest)
            { Looked(userDir.toStdString(), newest); });
    connect(m_pWriter, &SendReportWriter::done, this,
            [this]
            {
                // idle is emitted only once every posted request has answered with done.
                if (--m_nPending == 0)
                    emit idle();
            });
}

// Reports being written are finished first: none is left half-written (the
// worker waits for its thread).
SendReportControl::~SendReportControl() = default;

void SendReportControl::Show(ClientDialogs& dialogs, unsigned listId)
{
    CObjFaxInfoDB* db = m_hub.GetFaxInfoDB();
    FAX_INFO_SEND fax;
    // The list id must be nonzero and belong to the send pool; otherwise only a message is shown.
    if (db == nullptr || listId == 0 || CObjFaxInfoDB::PoolOfSeq(listId) != POOL_SEND ||
        !db->SelectSendPool(CObjFaxInfoDB::FromPoolSeq(listId, POOL_SEND), &fax))
    {
        CExFun::ShowMessage(
            QStringLiteral("请先选中一份已发出的传真(营销传真没有逐个号码的发送报告)"));
        return;
    }
    dialogs.ShowSendReport(SendReport::Of(*db, fax), SendReport::FileName(fax));
}

// Read when the user or a save changed since the last read.
const SendReportSettings& SendReportControl::Settings()
{
    CObjFaxInfoDB* db = m_hub.GetFaxInfoDB();
    const std::string userDir = db != nullptr ? db->GetUserDir() : std::string();
    if (userDir != m_strUserDir || SendReportSettings::Generation() != m_nGeneration)
    {
        // On a user change the look-from time restarts at the settings' since. For the same user
        // it only moves forward: with 500 kept, a since of 800 makes it 800, while a since of 300
        // leaves it at 500.
        const bool sameUser = userDir == m_strUserDir;
        m_nGeneration = SendReportSettings::Generation();
        m_strUserDir = userDir;
        // With no user directory, defaults are used and nothing is loaded.
        m_settings = userDir.empty() ? SendReportSettings() : SendReportSettings::Load();
        if (!sameUser || m_nLookFrom < m_settings.since)
            m_nLookFrom = m_settings.since;
    }
    return m_settings;
}

bool SendReportControl::IsOn()
{
    const SendReportSettings& settings = Settings();
    return settings.mode != SendReportSettings::Never && !settings.folder.isEmpty();
}

void SendReportControl::FaxChanged(uint32_t localId)
{
    if (!IsOn())
        return;
    ++m_nPending;
    // Copies are taken so the worker uses the settings as they were when asked, even if they are
    // reloaded before it runs.
    const SendReportSettings settings = m_settings;
    const std::string userDir = m_strUserDir;
    QMetaObject::invokeMethod(m_pWriter, [writer = m_pWriter, userDir, settings, localId]
                              { writer->WriteOne(userDir, settings, localId); });
}

void SendReportControl::FaxListLanded()
{
    if (!IsOn())
        return;
    ++m_nPending;
    const SendReportSettings settings = m_settings;
    const std::string userDir = m_strUserDir;
    const qint64 from = m_nLookFrom;
    QMetaObject::invokeMethod(m_pWriter, [writer = m_pWriter, userDir, settings, from]
                              { writer->WriteEndedSince(userDir, settings, from); });
}

void SendReportControl::Looked(const std::string& userDir, qint64 newest)
{
    // A look that arrives for an earlier user is dropped, and max keeps the time from going
    // backward.
    if (userDir == m_strUserDir)
        m_nLookFrom = std::max(m_nLookFrom, newest);
}
