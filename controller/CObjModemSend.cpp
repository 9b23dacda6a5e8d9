/*
 * Sends locally created faxes through the modem, one call at a time. SendCreated turns each
 * created-pool row into a send-pool row (TakeCreated) and queues one Call per number; Resume does
 * the same for unended rows at start-up. StartNext marks a number sending and emits callRequested,
 * which reaches the ModemSendWorker through a queued connection. The worker's ended signal comes
 * back to OnEnded, which records the result, may arm a redial timer, and starts the next call.
 * m_calling, m_queue, m_paused, m_stopped, m_taken and m_redials hold the schedule; every number
 * change is read, edited and written back through ChangeNumber.
 */
#include "CObjModemSend.h"

#include "CObjConfig.h"
#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "CoverSheet.h"
#include "FaxInfoTypes.h"
#include "FaxSendState.h"
#include "FileCopy.h"
#include "GbkCodec.h"
#include "LinetalkModemSend.h"
#include "ModemSendWorker.h"
#include "WriteLog.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

namespace
{
// Seconds since the epoch, cut to 32 bits; used for time_up, time_begin and time_end.
uint32_t Now()
{
    return uint32_t(QDateTime::currentSecsSinceEpoch());
}

// A sent-pool row for the created fax: the same subject, pages and image,
// each number waiting.
FAX_INFO_SEND SendRowOf(const FAX_INFO_CREATE& created, uint32_t localId)
{
    // Only num is set on each number entry; its other fields keep FAX_INFO_NUMBER's defaults.
    // time_begin starts equal to time_up.
    FAX_INFO_SEND row;
    row.fax_seq_id = localId;
    row.fax_subject = created.fax_subject;
    row.secret_ind = created.secret_ind;
    row.fax_pages = created.fax_pages;
    row.fax_size = created.fax_size;
    row.time_up = Now();
    row.time_begin = row.time_up;
    row.cov_status = 2; // its image is made: nothing waits for the service's conversion
    for (const std::string& number : created.called_nums)
    {
        FAX_INFO_NUMBER entry;
        entry.num = number;
        row.numbers.push_back(entry);
    }
    return row;
}
} // namespace

// Both connections are queued, so Send runs in the worker's own event loop and OnEnded arrives as
// a posted event on this object's thread, never nested inside the emit.
CObjModemSend::CObjModemSend(CObjMain& hub, QObject* parent) : QObject(parent), m_hub(hub)
{
    m_worker = new ModemSendWorker();
    m_thread.Adopt(m_worker);
    connect(this, &CObjModemSend::callRequested, m_worker, &ModemSendWorker::Send,
            Qt::QueuedConnection);
    connect(m_worker, &ModemSendWorker::ended, this, &CObjModemSend::OnEnded, Qt::QueuedConnection);
}

CObjModemSend::~CObjModemSend()
{
    // The worker waits for its thread; a call under way hangs up first.
    m_worker->RequestStop();
}

// The same CONFIG_USB_COM string is handed to the worker as the port in StartNext.
bool CObjModemSend::IsConfigured()
{
    return !CObjConfig::GetString(CONFIG_USB_COM, std::string()).empty();
}

uint8_t CObjModemSend::ReasonCode(int failure, int dial)
{
    using Failure = LinetalkModemSend::Failure;
    // The failure is looked at first. Only Failure::Dial falls through to the dial result; for
    // example, failure Dial with dial Busy gives FAX_FAIL_CALLED_BUSY, while NoDialTone and
    // PortBusy both give FAX_FAIL_LINE_BUSY.
    switch (Failure(failure))
    {
    case Failure::Session:
        return FAX_FAIL_TRANSMISSION;
    case Failure::PortBusy:
        return FAX_FAIL_LINE_BUSY;
    case Failure::NoModem:
    case Failure::ModemLost:
        return FAX_FAIL_MODEM_GONE;
    case Failure::Dial:
        break;
    default:
        return FAX_FAIL_UNKNOWN;
    }
    switch (LinetalkDialResult(dial))
    {
    case LinetalkDialResult::Busy:
        return FAX_FAIL_CALLED_BUSY;
    case LinetalkDialResult::NoAnswer:
    case LinetalkDialResult::Timeout: // it rang out without the modem saying so
        return FAX_FAIL_NO_ANSWER;
    case LinetalkDialResult::NoCarrier:
        return FAX_FAIL_NO_FAX_SIGNAL;
    case LinetalkDialResult::NoDialTone:
        return FAX_FAIL_LINE_BUSY;
    case LinetalkDialResult::PortLost:
        return FAX_FAIL_MODEM_GONE;
    default:
        return FAX_FAIL_UNKNOWN;
    }
}

bool CObjModemSend::WorthRedial(int failure, int dial)
{
    using Failure = LinetalkModemSend::Failure;
    // A modem that went away mid-call (unplugged) is tried again once the
    // gap has passed, by when it is usually back; one that was not there
    // when the call began is a setting to mend.
    if (Failure(failure) == Failure::Session || Failure(failure) == Failure::PortBusy ||
        Failure(failure) == Failure::ModemLost)
        return true;
    // NoModem and any unlisted failure are never redialed. Among dial results, PortLost is not in
    // the list, so it is not redialed even though failure ModemLost is.
    if (Failure(failure) != Failure::Dial)
        return false;
    const LinetalkDialResult result = LinetalkDialResult(dial);
    return result == LinetalkDialResult::Busy || result == LinetalkDialResult::NoAnswer ||
           result == LinetalkDialResult::NoCarrier || result == LinetalkDialResult::NoDialTone ||
           result == LinetalkDialResult::Timeout;
}

QMap<uint, uint> CObjModemSend::SendCreated(const QList<uint>& createIds)
{
    QMap<uint, uint> ids;
    // The map holds only the created ids that were taken; rows that fail TakeCreated are left out.
    // Adding each id to m_taken keeps Resume from adopting the row a second time.
    for (uint createId : createIds)
    {
        uint32_t localId = 0;
        if (!TakeCreated(createId, &localId))
            continue;
        ids.insert(createId, localId);
        m_taken.insert(localId);
        FAX_INFO_SEND row;
        // One call per stored number, in index order. If the new row cannot be read back,
        // faxChanged is still emitted but nothing is queued.
        if (m_hub.GetFaxInfoDB()->SelectSendPool(localId, &row))
            for (int index = 0; index < int(row.numbers.size()); ++index)
                m_queue.push_back({localId, index});
        emit faxChanged(localId);
    }
    // StartNext runs once, after all faxes are queued, so the first call goes to the earliest
    // queued number.
    StartNext();
    return ids;
}

void CObjModemSend::Resume()
{
    CObjFaxInfoDB* db = m_hub.GetFaxInfoDB();
    if (db == nullptr)
        return;
    for (FAX_INFO_SEND& fax : db->UnendedLocalSends())
        if (!m_taken.contains(fax.fax_seq_id))
            ResumeFax(std::move(fax));
    // With nothing queued, StartNext is skipped, so no idle signal follows Resume.
    if (!m_queue.empty())
        StartNext();
}

// A call under way when the client quit was cut off unsent: its number
// waits again, or fails with the rest of a fax the user stopped.
void CObjModemSend::ResumeFax(FAX_INFO_SEND fax)
{
    // Example: numbers [SENT, SENDING, WAITING] on a running fax queue indexes 1 and 2 and leave
    // open true. On a stopped fax, both become FAILED and open stays false.
    const uint32_t localId = fax.fax_seq_id;
    m_taken.insert(localId);
    const bool stopped = fax.fi_state_ind == FAX_TASK_STOPPED_BY_USER;
    bool open = false;
    for (int index = 0; index < int(fax.numbers.size()); ++index)
    {
        FAX_INFO_NUMBER& number = fax.numbers[size_t(index)];
        if (number.state_code == FAX_NUMBER_SENDING)
            number.state_code = FAX_NUMBER_WAITING;
        if (number.state_code != FAX_NUMBER_WAITING)
            continue;
        if (stopped)
            number.state_code = FAX_NUMBER_FAILED;
        else
        {
            m_queue.push_back({localId, index});
            open = true;
        }
    }
    if (!open)
    {
        // A stopped fax keeps its stopped state; only the others become ended. Both get an end
        // time.
        if (!stopped)
            fax.fi_state_ind = FAX_TASK_ENDED;
        fax.time_end = Now();
    }
    else if (fax.fi_state_ind == FAX_TASK_PAUSED_BY_USER)
        m_paused.append(localId);
    CalcFaxSendState(fax);
    if (!m_hub.GetFaxInfoDB()->UpdateSendPool(localId, fax))
        WriteLog(2, "The states of modem fax %u could not be stored on resuming it", localId);
    WriteLog(3, "Modem fax %u taken up again: %s", localId,
             !open                        ? "ended"
             : m_paused.contains(localId) ? "paused"
                                          : "queued");
    emit faxChanged(localId);
}

// The created row becomes a sent-box row with a copy of its image; the
// created row goes once the new one is stored.
bool CObjModemSend::TakeCreated(uint32_t createId, uint32_t* localId)
{
    CObjFaxInfoDB* db = m_hub.GetFaxInfoDB();
    FAX_INFO_CREATE created;
    if (db == nullptr || !db->SelectCreatePool(createId, &created) || created.called_nums.empty())
        return false;
    const QString image = GbkCodec::PathFromGbk(db->GetFaxFilePath(createId, POOL_CREATE));
    const uint32_t id = db->NextLocalSendId();
    // An id of 0 from NextLocalSendId means none is left.
    if (id == 0)
    {
        WriteLog(2, "No local id is left for a fax sent through the modem");
        return false;
    }
    const QString target = GbkCodec::PathFromGbk(db->GetFaxFilePath(id, POOL_SEND));
    // Prepend writes the target with the cover in front and reports the new page count, which
    // replaces fax_pages.
    if (!created.cover_name.empty())
    {
        // The cover the service would put in front goes in front here.
        int pages = 0;
        QString error;
        QString warning;
        if (!CoverSheet::Prepend(created, GbkCodec::PathToGbk(image), GbkCodec::PathToGbk(target),
                                 &pages, &error, &warning))
        {
            WriteLog(2, "%s", GbkCodec::FromUnicode(error).c_str());
            return false;
        }
        created.fax_pages = uint16_t(pages);
    }
    else if (FileCopy::Replace(image, target, FileCopy::Permissions::Private) !=
             FileCopy::Result::Ok)
    {
        WriteLog(2, "The fax image of created fax %u could not be copied", createId);
        return false;
    }
    // The size is taken from the file actually written, so it includes any cover.
    created.fax_size = uint32_t(QFileInfo(target).size());
    if (!db->InsertSendPool(SendRowOf(created, id)))
    {
        // Removing the copied image keeps no file behind for a row that was never stored.
        QFile::remove(target);
        return false;
    }
    // The created row goes only after the send row is stored. If deleting it fails, it is only
    // logged and the fax still counts as taken.
    if (!db->DeleteLocalFaxes(POOL_CREATE, {createId}))
        WriteLog(2, "Created fax %u stays in the outbox after it went to the modem", createId);
    *localId = id;
    return true;
}

void CObjModemSend::Stop(uint32_t localId)
{
    CObjFaxInfoDB* db = m_hub.GetFaxInfoDB();
    FAX_INFO_SEND fax;
    if (db == nullptr || !db->SelectSendPool(localId, &fax) || fax.is_send_end)
        return;
    // The id is put in m_stopped before the cancel, so the OnEnded of a call already under way
    // sees it as stopped and does not redial.
    m_stopped.append(localId);
    m_paused.removeAll(localId);
    m_worker->CancelFax(localId);
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                 [localId](const Call& call) { return call.faxId == localId; }),
                  m_queue.end());
    // One fax can own several timers, one for each number waiting to redial. Deleting a QTimer
    // stops it, so its requeue never runs.
    for (QTimer* timer : m_redials.values(localId))
        delete timer;
    m_redials.remove(localId);
    // A number under way ends with its call (OnEnded); the waiting ones end now.
    for (FAX_INFO_NUMBER& number : fax.numbers)
        if (number.state_code == FAX_NUMBER_WAITING)
            number.state_code = FAX_NUMBER_FAILED;
    fax.fi_state_ind = FAX_TASK_STOPPED_BY_USER;
    fax.time_end = Now();
    CalcFaxSendState(fax);
    if (!db->UpdateSendPool(localId, fax))
        WriteLog(2, "The stop of modem fax %u could not be stored", localId);
    emit faxChanged(localId);
    if (IsIdle())
        emit idle();
}

void CObjModemSend::Pause(uint32_t localId)
{
    // A call already under way goes on; only later calls wait. A stopped fax cannot be paused.
    if (m_paused.contains(localId) || m_stopped.contains(localId) ||
        !SetTaskState(localId, FAX_TASK_PAUSED_BY_USER))
        return;
    m_paused.append(localId);
    emit faxChanged(localId);
}

void CObjModemSend::Continue(uint32_t localId)
{
    if (!m_paused.contains(localId))
        return;
    // The result of SetTaskState is ignored here: the calls are released from m_paused either way.
    m_paused.removeAll(localId);
    SetTaskState(localId, FAX_TASK_RUNNING);
    emit faxChanged(localId);
    StartNext();
}

// The task state of a local fax still under way; false when it has ended or is gone.
bool CObjModemSend::SetTaskState(uint32_t localId, uint8_t state)
{
    CObjFaxInfoDB* db = m_hub.GetFaxInfoDB();
    FAX_INFO_SEND fax;
    if (db == nullptr || !db->SelectSendPool(localId, &fax) || fax.is_send_end)
        return false;
    fax.fi_state_ind = state;
    if (db->UpdateSendPool(localId, fax))
        return true;
    WriteLog(2, "The task state of modem fax %u could not be stored", localId);
    return false;
}

bool CObjModemSend::IsIdle() const
{
    // Armed redial timers count as work, so idle is not emitted while a fax waits out its gap.
    return !m_calling && m_queue.empty() && m_redials.isEmpty();
}

void CObjModemSend::StartNext()
{
    // m_calling keeps one call at a time: it is set before callRequested is emitted and cleared
    // only in OnEnded.
    if (m_calling)
        return;
    CObjFaxInfoDB* db = m_hub.GetFaxInfoDB();
    // A paused fax's calls keep their place; the first call of another goes.
    const auto next = [this]
    {
        // Example: with queue [(7,0), (7,1), (9,0)] and fax 7 paused, (9,0) is taken and 7's calls
        // keep their place at the front.
        return std::find_if(m_queue.begin(), m_queue.end(),
                            [this](const Call& call) { return !m_paused.contains(call.faxId); });
    };
    for (auto it = next(); it != m_queue.end(); it = next())
    {
        const Call call = *it;
        m_queue.erase(it);
        std::string number;
        const bool marked = ChangeNumber(call.faxId, call.index,
                                         [&number](FAX_INFO_SEND&, FAX_INFO_NUMBER& entry)
                                         {
                                             entry.state_code = FAX_NUMBER_SENDING;
                                             number = entry.num;
                                         });
        // A call whose fax or number is gone is dropped, and the loop tries the next one.
        if (!marked || db == nullptr)
            continue; // the fax was deleted meanwhile
        m_calling = true;
        emit faxChanged(call.faxId);
        emit callRequested(
            call.faxId, call.index, QString::fromStdString(number),
            GbkCodec::PathFromGbk(db->GetFaxFilePath(call.faxId, POOL_SEND)),
            QString::fromStdString(CObjConfig::GetString(CONFIG_USB_COM, std::string())));
        return;
    }
    if (IsIdle())
        emit idle();
}

void CObjModemSend::OnEnded(quint32 faxId, int index, int failure, int dial, int pages)
{
    // Cleared first, so the StartNext calls at the end of this method can start another call.
    m_calling = false;
    const bool stopped = m_stopped.contains(faxId);
    const bool sent = failure == int(LinetalkModemSend::Failure::None);
    const int redials = CObjConfig::GetInt(CONFIG_MODEM_REDIALS, kDefaultRedials);
    bool redial = false;
    bool ended = false;
    ChangeNumber(faxId, index,
                 [&](FAX_INFO_SEND& fax, FAX_INFO_NUMBER& entry)
                 {
                     WriteLog(3, "Modem fax %u to %s: failure %d, dial %d, %d pages", faxId,
                              entry.num.c_str(), failure, dial, pages);
                     // Example with redials set to 2: retrytime 0 becomes 1 and 1 becomes 2, both
                     // redialed; at 2 the number fails.
                     redial = !sent && !stopped && WorthRedial(failure, dial) &&
                              entry.retrytime < redials;
                     entry.state_code = sent     ? FAX_NUMBER_SENT
                                        : redial ? FAX_NUMBER_WAITING
                                                 : FAX_NUMBER_FAILED;
                     entry.error_code = sent ? 0 : ReasonCode(failure, dial);
                     if (redial)
                         ++entry.retrytime;
                     const bool open = std::any_of(fax.numbers.begin(), fax.numbers.end(),
                                                   [](const FAX_INFO_NUMBER& n) {
                                                       return n.state_code == FAX_NUMBER_WAITING ||
                                                              n.state_code == FAX_NUMBER_SENDING;
                                                   });
                     // A stopped fax keeps its stopped state and gets no ended mark. This number
                     // still becomes SENT or FAILED by its own result.
                     if (stopped)
                         fax.fi_state_ind = FAX_TASK_STOPPED_BY_USER;
                     else if (!open && !redial)
                     {
                         fax.fi_state_ind = FAX_TASK_ENDED;
                         fax.time_end = Now();
                         ended = true;
                     }
                     CalcFaxSendState(fax);
                 });
    if (ended)
        m_paused.removeAll(faxId); // its last number was the call the pause let finish
    emit faxChanged(faxId);
    if (redial)
    {
        // The gap is in seconds; a negative gap is clamped to 0 and fires at once.
        const int gap = CObjConfig::GetInt(CONFIG_MODEM_REDIAL_GAP, kDefaultRedialGapSeconds);
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this,
                [this, timer, faxId, index]
                {
                    // The timer takes itself out of m_redials before requeueing, so IsIdle stops
                    // counting it. deleteLater is used because the timer is still inside its own
                    // timeout signal. The call goes to the end of the queue.
                    m_redials.remove(faxId, timer);
                    timer->deleteLater();
                    m_queue.push_back({faxId, index});
                    StartNext();
                });
        // Kept in m_redials so Stop can delete it and IsIdle sees the pending call.
        m_redials.insert(faxId, timer);
        timer->start(std::max(gap, 0) * 1000);
    }
    // Runs after the timer is armed, so a queue emptied by this call does not emit idle while a
    // redial waits.
    StartNext();
}

// Changes one number of a stored local fax and writes the fax back; false
// when the fax or the number is gone.
bool CObjModemSend::ChangeNumber(
    uint32_t faxId, int index, const std::function<void(FAX_INFO_SEND&, FAX_INFO_NUMBER&)>& change)
{
    CObjFaxInfoDB* db = m_hub.GetFaxInfoDB();
    FAX_INFO_SEND fax;
    if (db == nullptr || !db->SelectSendPool(faxId, &fax) || index < 0 ||
        index >= int(fax.numbers.size()))
        return false;
    // The change edits a local copy and sees the whole fax, so it can recompute the fax's state
    // from all its numbers. It runs before the write, so values a caller's change sets are set
    // even when UpdateSendPool then fails.
    change(fax, fax.numbers[size_t(index)]);
    if (db->UpdateSendPool(faxId, fax))
        return true;
    WriteLog(2, "The states of modem fax %u could not be stored", faxId);
    return false;
}
