#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The master side of a pseudo-terminal, as the emulated modems of the tests
// keep it: the modem on the master side, the program under test on the
// slave side as on a serial port.
namespace PseudoTerminal
{
// A new pseudo-terminal whose master side never blocks; -1 when none can be
// made. slavePath: e.g. "/dev/pts/5".
int Open(std::string* slavePath);

// Appends what the slave side wrote within ms to in; false when nothing came
// (also while nobody has the slave side open).
bool Read(int master, int ms, std::string* in);

// Writes every byte; gives up when nobody reads the slave side for waitMs
// (the program there ended).
void WriteAll(int master, const uint8_t* bytes, size_t length, int waitMs);
inline void WriteAll(int master, const std::string& bytes, int waitMs)
{
    WriteAll(master, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), waitMs);
}
} // namespace PseudoTerminal
