#pragma once

#include "WorkerThread.h"

#include <QList>
#include <QMap>
#include <QMultiHash>
#include <QObject>
#include <QSet>

#include <cstdint>
#include <deque>
#include <functional>

class CObjMain;
class ModemSendWorker;
class QTimer;
struct FAX_INFO_NUMBER;
struct FAX_INFO_SEND;

// Faxes sent through the local fax modem instead of the service: each one
// becomes a sent-box fax of its own (an id of the local range, never
// uploaded) whose numbers are called in turn, one call at a time; a number
// the modem could not reach is tried again as the options say
// (ModemRedials, ModemRedialGap). Its states are kept as the service's
// are (正在发送 while a number is open, then 发送成功 or 发送失败, each
// number's state and reason), so the boxes and the send report show it
// alike. The calls run on a thread of their own (ModemSendWorker); their
// results come back by queued signals. All calls on the GUI thread.
class CObjModemSend : public QObject
{
    Q_OBJECT

public:
    // Its faxes live in the hub's fax-box store.
    explicit CObjModemSend(CObjMain& hub, QObject* parent = nullptr);
    // Ends a call under way and waits for the thread.
    ~CObjModemSend() override;

    // The options' defaults: more tries of a number the modem could not
    // reach, and the seconds before each.
    static constexpr int kDefaultRedials = 2;
    static constexpr int kDefaultRedialGapSeconds = 60;

    // Whether a modem is configured to send through.
    static bool IsConfigured();
    // The reason (a FAX_FAIL_REASON) of a number the
    // modem could not send to: failure a LinetalkModemSend::Failure, dial a
    // LinetalkDialResult.
    static uint8_t ReasonCode(int failure, int dial);
    // Whether such a number is worth calling again later.
    static bool WorthRedial(int failure, int dial);

    // Takes created faxes (rows of the outbox with their image) into the
    // sent box as faxes to be sent through the modem, and queues their
    // calls. Their created rows go. Created id -> the new local id; a row
    // without numbers or image, or one that could not be stored, stays
    // where it was and is not in the map.
    QMap<uint, uint> SendCreated(const QList<uint>& createIds);

    // Takes up the local faxes an earlier run left unended in the open
    // store, oldest first, each one's numbers in turn: the numbers still
    // open are queued again (one whose call the quit cut off was not sent
    // and waits again), a paused fax's stay held until Continue, and a
    // stopped fax whose last call was cut off ends now. Faxes this sender
    // already has are left as they are, so a second call does nothing.
    void Resume();

    // The user stopped a local fax (停止): its call under way ends, its
    // numbers still open fail, the fax ends as 用户停止.
    void Stop(uint32_t localId);

    // The user paused a local fax (暂停): the call under way ends as it
    // would, the fax's other numbers are held (用户暂停) until Continue (继续).
    void Pause(uint32_t localId);
    void Continue(uint32_t localId);

    // No call under way, none queued (held ones included) and none waiting
    // to be tried again.
    bool IsIdle() const;

signals:
    // The states of a local fax changed (local id of the sent pool).
    void faxChanged(quint32 localId);
    // The last queued call has ended.
    void idle();
    // To the worker.
    void callRequested(quint32 faxId, int index, const QString& number, const QString& image,
                       const QString& port);

private:
    struct Call
    {
        uint32_t faxId;
        int index;
    };

    bool TakeCreated(uint32_t createId, uint32_t* localId);
    void ResumeFax(FAX_INFO_SEND fax);
    void StartNext();
    void OnEnded(quint32 faxId, int index, int failure, int dial, int pages);
    bool SetTaskState(uint32_t localId, uint8_t state);
    bool ChangeNumber(uint32_t faxId, int index,
                      const std::function<void(FAX_INFO_SEND&, FAX_INFO_NUMBER&)>& change);

    CObjMain& m_hub;
    WorkerThread m_thread{QStringLiteral("modem send"), WorkerThread::Priority::Unchanged};
    ModemSendWorker* m_worker = nullptr;
    std::deque<Call> m_queue;
    bool m_calling = false;
    QMultiHash<uint32_t, QTimer*> m_redials; // numbers waiting to be called again, by fax
    QList<uint32_t> m_stopped;               // faxes the user stopped, until their last call ends
    QList<uint32_t> m_paused;                // faxes whose queued calls are held
    QSet<uint32_t> m_taken;                  // faxes sent or resumed by this sender
};
