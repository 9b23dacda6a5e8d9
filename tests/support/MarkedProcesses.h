#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// The processes a program under test started, found by a mark in their
// environment ("NAME=value", which every child inherits): found also once
// the program is gone and they belong to whoever took them in.
class MarkedProcesses
{
public:
    // A process found: its command as the kernel names it (15 bytes at
    // most), the processor time it has had, in ticks, and its parent.
    struct Process
    {
        QString command;
        qint64 ticks = 0;
        qint64 parent = 0;
    };

    // A new mark, random.
    MarkedProcesses();

    QByteArray Name() const { return m_name; }
    QByteArray Value() const { return m_value; }

    // The living processes with the mark (zombies have ended), but for the
    // process except.
    QMap<qint64, Process> Find(qint64 except = 0) const;
    // Whether one whose command starts with command has had more than ticks
    // of processor time.
    static bool Has(const QMap<qint64, Process>& found, const QString& command, qint64 ticks = -1);
    // "gs (1234, 5 ticks), ..." for messages.
    static QString Describe(const QMap<qint64, Process>& found);
    // Waits up to timeoutMs for every marked process to end; those left.
    QMap<qint64, Process> WaitForNone(int timeoutMs, qint64 except = 0) const;

private:
    QByteArray m_name = "TESSARY_TEST_TREE";
    QByteArray m_value;
};
