/*
 * Both requests pass each fax through Write, which filters it by the settings, skips a report
 * whose file already exists and writes the PDF. Tell batches the successes into saved() and holds
 * the first failure for the end of the request. One store connection is cached per user folder.
 * Every request finishes with done().
 */
#include "SendReportWriter.h"

#include "CObjFaxInfoDB.h"
#include "SendReport.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace
{
qint64 EndOf(const FAX_INFO_SEND& fax)
{
    // A fax with no recorded end time falls back to time_up.
    return qint64(fax.time_end != 0 ? fax.time_end : fax.time_up);
}

bool Wanted(const FAX_INFO_SEND& fax, const SendReportSettings& settings)
{
    // A fax that ended before since is skipped: with since 1000, a fax ending at 999 gets no
    // report.
    if (settings.mode == SendReportSettings::Never || settings.folder.isEmpty() ||
        !fax.is_send_end || EndOf(fax) < settings.since)
        return false;
    const bool failed =
        std::any_of(fax.numbers.begin(), fax.numbers.end(),
                    [](const FAX_INFO_NUMBER& n) { return n.state_code == FAX_NUMBER_FAILED; });
    return settings.mode == SendReportSettings::EveryFax || failed;
}
} // namespace

SendReportWriter::~SendReportWriter() = default;

CObjFaxInfoDB* SendReportWriter::StoreOf(const std::string& userDir)
{
    // The connection is reopened only when the user folder changes; a connection that failed to
    // open stays cached and keeps returning null for that folder.
    if (!m_store || m_store->GetUserDir() != userDir)
        m_store = std::make_unique<CObjFaxInfoDB>(userDir, CObjFaxInfoDB::Access::ReadOnly);
    return m_store->IsOpen() ? m_store.get() : nullptr;
}

void SendReportWriter::WriteOne(const std::string& userDir, const SendReportSettings& settings,
                                uint32_t localId)
{
    FAX_INFO_SEND fax;
    if (CObjFaxInfoDB* store = StoreOf(userDir);
        store != nullptr && store->SelectSendPool(localId, &fax))
        Write(*store, fax, settings);
    // Pending counts and failures are flushed even when the fax was not found.
    Tell(true);
    emit done();
}

// The faxes come whole (with their numbers), as the report needs them.
void SendReportWriter::WriteEndedSince(const std::string& userDir,
                                       const SendReportSettings& settings, qint64 from)
{
    CObjFaxInfoDB* store = StoreOf(userDir);
    // Starting from from means that, with no faxes found, looked() hands the same time back.
    qint64 newest = from;
    if (store != nullptr)
    {
        for (const FAX_INFO_SEND& fax : store->SendsEndedSince(uint32_t(from)))
        {
            newest = std::max(newest, EndOf(fax));
            Write(*store, fax, settings);
        }
    }
    Tell(true);
    emit looked(QString::fromStdString(userDir), newest);
    emit done();
}

void SendReportWriter::Write(CObjFaxInfoDB& store, const FAX_INFO_SEND& fax,
                             const SendReportSettings& settings)
{
    if (!Wanted(fax, settings))
        return;
    const QString path = QDir(settings.folder).filePath(SendReport::FileName(fax));
    // An existing file is neither rewritten nor counted.
    if (QFileInfo::exists(path))
        return;
    const SendReport report = SendReport::Of(store, fax);
    QString error;
    if (!QDir().mkpath(settings.folder) || !report.WritePdf(path, &error))
    {
        // Only the first failure of a request is kept, until Tell(true) clears the flag.
        if (!m_bFailed)
        {
            m_bFailed = true;
            m_strFailedFolder = settings.folder;
            m_strFailure = error;
        }
        return;
    }
    ++m_nUntold;
    m_strLastSaved = path;
    Tell(false);
}

void SendReportWriter::Tell(bool end)
{
    constexpr qint64 kTellEveryMs = 1000;
    // The first success is told at once because the timer is not yet valid. For reports at 0, 300
    // and 1200 ms, this emits 1, then 2 at 1200 ms.
    if (m_nUntold > 0 && (end || !m_sinceTold.isValid() || m_sinceTold.elapsed() >= kTellEveryMs))
    {
        emit saved(m_nUntold, m_strLastSaved);
        m_nUntold = 0;
        m_sinceTold.start();
    }
    if (end && m_bFailed)
    {
        emit failed(m_strFailedFolder, m_strFailure);
        m_bFailed = false;
    }
}
