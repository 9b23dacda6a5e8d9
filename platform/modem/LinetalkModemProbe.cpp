/*
 * Asks a serial port whether a fax modem answers and which fax classes it lists, and sets a modem
 * up for Class 1 reception. Each step is an AT command judged by its final result. Ask needs an OK
 * to "AT" before sending anything else. The class fields and identity stay empty when their
 * commands fail. Lists parses the comma lists of both AT+FCLASS=? and AT+FRM=?.
 */
#include "LinetalkModemProbe.h"

#include <spandsp.h>

#include <sstream>

namespace
{
// The items of a comma list, ranges like "0-2" left as they are.
bool Lists(const std::string& list, const std::string& item)
{
    // Leading spaces and brackets and trailing spaces and closing brackets are cut from each item.
    // "(0,1,2,2.0)" gives 0, 1, 2 and 2.0, so "2" matches 2 but not 2.0; a range like "0-2" never
    // matches "1".
    std::stringstream items(list);
    std::string one;
    while (std::getline(items, one, ','))
    {
        if (one.find_first_not_of(" ()") != std::string::npos)
            one = one.substr(one.find_first_not_of(" ()"));
        while (!one.empty() && (one.back() == ' ' || one.back() == ')'))
            one.pop_back();
        if (one == item)
            return true;
    }
    return false;
}

std::string FirstLine(const std::string& lines)
{
    return lines.substr(0, lines.find('\n'));
}
} // namespace

LinetalkModemProbe::Result LinetalkModemProbe::Probe(const std::string& path,
                                                     std::chrono::milliseconds wait)
{
    LinetalkSerialPort port;
    Result result;
    result.status = port.Open(path);
    result.reason = port.Reason();
    if (result.status != LinetalkSerialPort::Status::Ok)
        return result;
    // A single AT try, where Ask defaults to two.
    return Ask(port, wait, 1);
}

LinetalkModemProbe::Result LinetalkModemProbe::Ask(LinetalkSerialPort& port,
                                                   std::chrono::milliseconds wait, int tries)
{
    Result result;
    result.status = LinetalkSerialPort::Status::Ok;
    std::string final;
    std::string lines;
    // Stops at the first OK; with two tries, a dropped first AT gets a second chance.
    for (int attempt = 0; attempt < tries && !result.answered; ++attempt)
        result.answered = port.Command("AT", wait, &final, nullptr) && final == "OK";
    if (!result.answered)
        return result;
    // ATE0 turns echo off, and its result is not checked.
    port.Command("ATE0", wait, &final, nullptr);
    if (port.Command("AT+FCLASS=?", wait, &final, &lines) && final == "OK")
    {
        result.classes = FirstLine(lines);
        result.classOne = Lists(result.classes, "1");
        result.classTwo = Lists(result.classes, "2");
        result.classTwoZero = Lists(result.classes, "2.0");
    }
    lines.clear();
    if (port.Command("ATI", wait, &final, &lines) && final == "OK")
        result.identity = FirstLine(lines);
    return result;
}

int LinetalkModemProbe::SetUpClassOne(LinetalkSerialPort& port, std::chrono::milliseconds wait)
{
    std::string final;
    std::string lines;
    if (!port.Command("AT+FCLASS=1", wait, &final, nullptr) || final != "OK")
        return 0;
    // When AT+FRM=? fails, V.27ter and V.29 are assumed. When it answers, only listed codes count:
    // "24,48,72,96" gives V.27ter and V.29 but no V.17.
    int modems = T30_SUPPORT_V27TER | T30_SUPPORT_V29;
    if (port.Command("AT+FRM=?", wait, &final, &lines) && final == "OK")
    {
        const std::string list = FirstLine(lines);
        modems = 0;
        if (Lists(list, "24") || Lists(list, "48"))
            modems |= T30_SUPPORT_V27TER;
        if (Lists(list, "72") || Lists(list, "96"))
            modems |= T30_SUPPORT_V29;
        if (Lists(list, "145") || Lists(list, "146"))
            modems |= T30_SUPPORT_V17;
    }
    // Caller id where the modem knows the command; it changes nothing else.
    if (!port.Command("AT+VCID=1", wait, &final, nullptr) || final != "OK")
        port.Command("AT#CID=1", wait, &final, nullptr);
    port.Command("ATS0=0", wait, &final, nullptr); // we count the rings
    return modems;
}

std::string LinetalkModemProbe::ClassText(const Result& result)
{
    std::string text;
    // Class 1 and 2.0 give "Class 1/2.0"; no class gives an empty string.
    for (const auto& [has, name] : {std::pair<bool, const char*>{result.classOne, "1"},
                                    {result.classTwo, "2"},
                                    {result.classTwoZero, "2.0"}})
        if (has)
            text += (text.empty() ? "Class " : "/") + std::string(name);
    return text;
}
