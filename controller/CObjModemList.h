#pragma once

#include <string>
#include <vector>

// One modem the options dialog offers: the port the receiver opens and a
// name for people (GBK), both zero-terminated.
struct StuModemDevice
{
    char PortName[10];
    char FriendlyName[50];
};

// The modems present when the list is made: the serial devices the system
// has (/dev/ttyS* with a port behind it, /dev/ttyUSB*, /dev/ttyACM*) in name
// order, then the simulated line.
class CObjModemList
{
public:
    // The port of the simulated line.
    static const char* const kSimulatedPort;

    CObjModemList();
    // Looks in another tty class folder and device folder (tests); both end
    // with '/'.
    CObjModemList(const std::string& ttyClassDir, const std::string& devDir);

    int GetCount() const { return int(m_devices.size()); }
    // Null when index is not a position in the list.
    const StuModemDevice* GetDevice(int index) const;

private:
    void Enumerate(const std::string& ttyClassDir, const std::string& devDir);
    void Append(const std::string& port, const std::string& friendlyName);

    std::vector<StuModemDevice> m_devices;
};
