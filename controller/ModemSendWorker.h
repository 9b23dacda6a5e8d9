#pragma once

#include <QObject>
#include <QString>

#include <atomic>

// The worker side of CObjModemSend: lives on the modem-send thread and
// makes one call at a time through the local modem (LinetalkModemSend),
// which blocks it until the call has ended. It touches nothing of the
// client; what each call came to goes back by a queued signal.
class ModemSendWorker : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Any thread: ends a call under way at once (the client is closing).
    void RequestStop() { m_stop = true; }
    // Any thread: ends the call for this fax, under way or about to start.
    void CancelFax(quint32 faxId) { m_cancelled = faxId; }

public slots:
    // Dials number on port and sends image (a file-system path).
    void Send(quint32 faxId, int index, const QString& number, const QString& image,
              const QString& port);

signals:
    // failure: a LinetalkModemSend::Failure, dial: a LinetalkDialResult.
    void ended(quint32 faxId, int index, int failure, int dial, int pages);

private:
    std::atomic<bool> m_stop{false};
    std::atomic<quint32> m_cancelled{0};
};
