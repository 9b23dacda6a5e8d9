/*
 * Logs each new fault once, counts its exact repeats, and writes the running total at powers of
 * ten and before a different fault is written.
 */
#include "RepeatedFaultLog.h"

#include "WriteLog.h"

namespace
{
bool IsPowerOfTen(long n)
{
    while (n >= 10 && n % 10 == 0)
        n /= 10;
    return n == 1;
}
} // namespace

RepeatedFaultLog::RepeatedFaultLog(Writer writer) : m_write(std::move(writer))
{
    if (!m_write)
        m_write = [](const std::string& line) { WriteLog(1, "%s", line.c_str()); };
}

void RepeatedFaultLog::Note(const std::string& fault)
{
    if (fault == m_strLast)
    {
        ++m_nRepeats;
        // m_nRepeats leaves out the first write, so the tenth occurrence (m_nRepeats 9) writes
        // "(10 times in a row)".
        if (IsPowerOfTen(m_nRepeats + 1))
            WriteRepeats();
        return;
    }
    if (m_nRepeats > m_nRepeatsWritten)
        WriteRepeats();
    m_strLast = fault;
    m_nRepeats = 0;
    m_nRepeatsWritten = 0;
    m_write(fault);
}

void RepeatedFaultLog::WriteRepeats()
{
    m_write(m_strLast + " (" + std::to_string(m_nRepeats + 1) + " times in a row)");
    m_nRepeatsWritten = m_nRepeats;
}
