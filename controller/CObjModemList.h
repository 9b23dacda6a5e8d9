#pragma once

#include "LinetalkModemProbe.h"

#include <functional>
#include <string>
#include <vector>

// One modem the options dialog offers: the port the receiver opens and a
// name for people (GBK), both zero-terminated.
struct StuModemDevice
{
    char PortName[10];
    char FriendlyName[50];
};

// The modems present when the list is made: of the serial devices the system
// has (/dev/ttyS* with a port behind it, /dev/ttyUSB*, /dev/ttyACM*, and the
// names in LINETALK_EXTRA_PORTS, e.g. an emulated modem), those where a modem
// answers, named by its identity and fax classes, in name order; a port
// another program holds is listed too, marked as in use. Then the simulated
// line. The ports are asked all at once, each with a short wait; the list
// is made within a few seconds whatever a port does. Made on a worker: the
// window's thread never waits for it.
class CObjModemList
{
public:
    // The port of the simulated line.
    static const char* const kSimulatedPort;
    // Asks the device file (a full path) whether a modem answers.
    using Probe = std::function<LinetalkModemProbe::Result(const std::string& path)>;

    CObjModemList();
    // Looks in another tty class folder and device folder (tests); both end
    // with '/'. extraPorts: names in devDir asked without a tty class entry.
    CObjModemList(const std::string& ttyClassDir, const std::string& devDir,
                  const std::vector<std::string>& extraPorts = {});

    // Replaces how ports are asked (tests); an empty one restores the real
    // serial probe.
    static void SetProbe(Probe probe);

    int GetCount() const { return int(m_devices.size()); }
    // Null when index is not a position in the list.
    const StuModemDevice* GetDevice(int index) const;
    // Whether a port where a modem answers is listed (not only the
    // simulated line).
    bool HasModem() const { return GetCount() > 1; }
    // Ports the user may not open (not in the dialout group).
    const std::vector<std::string>& GetDeniedPorts() const { return m_denied; }

private:
    void Enumerate(const std::string& ttyClassDir, const std::string& devDir,
                   const std::vector<std::string>& extraPorts);
    void Append(const std::string& port, const std::string& friendlyName);

    std::vector<StuModemDevice> m_devices;
    std::vector<std::string> m_denied;
};
