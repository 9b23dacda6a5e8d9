/*
 * Makes one blocking modem call per Send, on the worker's own thread. The outcome goes back
 * through ended, with the enums passed as ints.
 */
#include "ModemSendWorker.h"

#include "LinetalkModemSend.h"
#include "WriteLog.h"

#include <QFile>

void ModemSendWorker::Send(quint32 faxId, int index, const QString& number, const QString& image,
                           const QString& port)
{
    LinetalkModemSend::Request request;
    request.port = port.toStdString();
    request.number = number.toStdString();
    request.sendFile = QFile::encodeName(image).toStdString();
    // The call ends early once this returns true: after RequestStop, or when CancelFax last named
    // this fax's id.
    request.stopRequested = [this, faxId] { return m_stop.load() || m_cancelled.load() == faxId; };
    request.log = [](const std::string& line) { WriteLog(4, "modem send: %s", line.c_str()); };
    const LinetalkModemSend::Result result = LinetalkModemSend::Send(request);
    emit ended(faxId, index, int(result.failure), int(result.dial), result.pages);
}
