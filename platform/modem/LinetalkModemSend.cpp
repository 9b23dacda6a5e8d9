/*
 * Sends one fax through a Class 1 modem and reports how it went. Send first checks that the number
 * can be dialled, then tries to run the call on the port the receiving line lends; only when that
 * does not happen does it open the port itself. OnPort does the work on either port: it asks the
 * modem, puts it into Class 1, hands the dial and the T.30 session to LinetalkClass1Call, and
 * turns the outcome into a Failure.
 */
#include "LinetalkModemSend.h"

#include "Linetalk.h"
#include "LinetalkModemProbe.h"
#include "LinetalkSerialPort.h"

#include <memory>

namespace
{
constexpr auto kCommandWait = std::chrono::milliseconds(2000);

// The number, as the dial command makes it, must keep at least one digit; a number of letters or
// signs alone is BadNumber before any port is touched.
bool HasDialDigit(const std::string& number)
{
    return LinetalkDial::Command(number).find_first_of("0123456789") != std::string::npos;
}

// Any outcome not listed here, the far end having answered, counts as a Session failure.
LinetalkModemSend::Failure FailureOf(LinetalkClass1Call::Outcome outcome)
{
    switch (outcome)
    {
    case LinetalkClass1Call::Outcome::Sent:
        return LinetalkModemSend::Failure::None;
    case LinetalkClass1Call::Outcome::NotConnected:
        return LinetalkModemSend::Failure::Dial;
    case LinetalkClass1Call::Outcome::Stopped:
        return LinetalkModemSend::Failure::Stopped;
    case LinetalkClass1Call::Outcome::Lost:
        return LinetalkModemSend::Failure::ModemLost;
    default:
        return LinetalkModemSend::Failure::Session;
    }
}
} // namespace

LinetalkModemSend::Result LinetalkModemSend::Send(const Request& request)
{
    Result result;
    if (!HasDialDigit(request.number))
    {
        result.failure = Failure::BadNumber;
        return result;
    }
    // The lent port comes with the line's own stop, which OnPort combines with the request's; ran
    // tells whether the lend happened, so result is only taken from it then.
    bool ran = LinetalkLendPort(request.port,
                                [&](LinetalkSerialPort& port, const std::function<bool()>& stop)
                                { result = OnPort(port, request, stop); });
    if (ran)
        return result;
    const std::string path = LinetalkDevicePath(request.port);
    LinetalkSerialPort port;
    // An empty path means the device folder has no such name, which reads like an absent device.
    const LinetalkSerialPort::Status status =
        path.empty() ? LinetalkSerialPort::Status::Absent : port.Open(path);
    if (status != LinetalkSerialPort::Status::Ok)
    {
        if (request.log)
            request.log(request.port + ": " + port.Reason());
        result.failure =
            status == LinetalkSerialPort::Status::Busy ? Failure::PortBusy : Failure::NoModem;
        return result;
    }
    // A port opened here has no stop of its own: only the request's stopRequested can end the call
    // early. The port closes when it leaves scope.
    return OnPort(port, request, [] { return false; });
}

LinetalkModemSend::Result LinetalkModemSend::OnPort(LinetalkSerialPort& port,
                                                    const Request& request,
                                                    const std::function<bool()>& stop)
{
    Result result;
    const LinetalkModemProbe::Result modem = LinetalkModemProbe::Ask(port, kCommandWait);
    // The Class 1 set-up yields the count of supported modems; no Class 1 answer to the probe
    // skips it and leaves zero.
    const int modems = modem.classOne ? LinetalkModemProbe::SetUpClassOne(port, kCommandWait) : 0;
    if (modems == 0)
    {
        if (request.log)
            request.log(request.port + ": no Class 1 fax modem answers");
        result.failure = Failure::NoModem;
        return result;
    }
    LinetalkClass1Call::Options options;
    options.port = &port;
    options.dialNumber = request.number;
    options.sendFile = request.sendFile;
    options.supportedModems = modems;
    // The call ends on either stop: the lending line's or the request's, which may be unset.
    options.stopRequested = [&]
    { return stop() || (request.stopRequested && request.stopRequested()); };
    options.log = request.log;
    const LinetalkClass1Call::Outcome outcome =
        LinetalkClass1Call::Dial(options, &result.pages, &result.dial);
    result.failure = FailureOf(outcome);
    return result;
}
