#pragma once

#include <string>

class CObjMain;

// What the receiver is started with: the modem's port name and the path of
// the fax file it writes. Both empty after construction.
struct StuModemParam
{
    std::string strPort;
    std::string strFaxFile;
};

// The modem receiver as the hub reaches it: the hub starts it with the
// settings and hands it itself. The receiver belongs to the controller,
// above the hub; the program registers how its singleton is
// reached and freed (SetModemReceiverAccess) before the hub is created.
class IModemReceiver
{
public:
    virtual ~IModemReceiver() = default;
    // Nothing when the port or the file is empty; otherwise (re)starts the
    // receiver thread. Non-zero when a thread was started.
    virtual int Start(const StuModemParam& param) = 0;
    // Rings before answering; 0 or less keeps the current count.
    virtual void SetRingNumber(int rings) = 0;
    virtual void SetAutoAnswer(bool on) = 0;
};

struct ModemReceiverAccess
{
    // The singleton, created on first use for the hub that asks: the hub
    // its thread hands received faxes and reports to.
    IModemReceiver* (*instance)(CObjMain& hub) = nullptr;
    // Stops its thread and deletes it, when it exists.
    void (*freeInstance)() = nullptr;
};

// GUI thread, before the hub exists. Without it the hub starts no receiver.
void SetModemReceiverAccess(const ModemReceiverAccess& access);
const ModemReceiverAccess& GetModemReceiverAccess();
