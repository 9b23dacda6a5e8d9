#pragma once

#include "PrintSpooler.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

// Stand-ins for the CUPS tools: shell scripts that log their arguments and
// answer from marker files in a temporary folder.
class FakeCupsTools
{
public:
    FakeCupsTools()
    {
        // lpstat: "-p NAME" succeeds when a file "queue-NAME" exists, "-v
        // NAME" answers with the device written in it; "-r"
        // answers from the file "running", ending with 0 either way as CUPS
        // does, and in another language unless asked for untranslated text.
        WriteScript("lpstat", LogArgs("lpstat") + R"sh(d=$(dirname "$0")
case "$1" in
-p) [ -e "$d/queue-$2" ] && exit 0
    echo "lpstat: Invalid destination name in list \"$2\"." >&2; exit 1;;
-v) [ -e "$d/queue-$2" ] && { echo "device for $2: $(cat "$d/queue-$2")"; exit 0; }
    echo "lpstat: Invalid destination name in list \"$2\"." >&2; exit 1;;
-r) if [ "${LC_ALL:-}" != C ]; then echo 'Zeitplandienst läuft'
    elif [ -e "$d/running" ]; then echo 'scheduler is running'
    else echo 'scheduler is not running'; fi;;
esac
)sh");
        // lpadmin -p NAME ... -v DEVICE ...: the queue exists from then on,
        // on that device; with a file "lpadmin-fails" it says its content on
        // standard error and ends with 1, as CUPS's refusals do.
        WriteScript("lpadmin", LogArgs("lpadmin") + R"(f="$(dirname "$0")/lpadmin-fails"
[ -e "$f" ] && { cat "$f" >&2; exit 1; }
q="$(dirname "$0")/queue-$2"; dev=
while [ $# -gt 0 ]; do [ "$1" = -v ] && dev="$2"; shift; done
printf '%s' "$dev" > "$q"
)");
        WriteScript("systemctl", LogArgs("systemctl"));
        WriteScript("cupsd", LogArgs("cupsd"));
        // A spooler that hangs: it would outlast any test.
        WriteScript("slowlpstat",
                    "echo $$ > \"$(dirname \"$0\")/slowlpstat.pid\"\nexec sleep 600\n");
        m_tools.lpstat = Path("lpstat");
        m_tools.lpadmin = Path("lpadmin");
        m_tools.systemctl = Path("systemctl");
        m_tools.cupsd = Path("cupsd");
        m_tools.systemdRunDir = Path("systemd");
        m_tools.backendDir = Path("backend");
        QDir(m_dir.path()).mkpath(QStringLiteral("backend"));
    }

    PrintSpooler::Tools& Tools() { return m_tools; }
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // The environment of a program that finds these tools first on its PATH.
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), m_dir.path() + ':' + env.value(QStringLiteral("PATH")));
        return env;
    }
    void Touch(const QString& name, const QByteArray& content = QByteArray()) const
    {
        QFile f(Path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    void SetSystemd(bool on) const
    {
        if (on)
            QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("systemd")));
    }
    // True once no stand-in of this folder runs any more: what a detached
    // start set going has ended, its call logged.
    bool Quiet() const
    {
        const QByteArray folder = QFile::encodeName(m_dir.path()) + '/';
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString& entry : entries)
        {
            QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(entry));
            if (commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains(folder))
                return false;
        }
        return true;
    }
    QString Calls(const QString& tool) const
    {
        QFile f(Path(tool + ".calls"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    static QString LogArgs(const QString& tool)
    {
        return "printf '[%s]' \"$@\" >> \"$(dirname \"$0\")/" + tool +
               ".calls\"; echo >> \"$(dirname \"$0\")/" + tool + ".calls\"\n";
    }
    void WriteScript(const QString& name, const QString& body)
    {
        QFile f(Path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body.toUtf8());
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    }

    QTemporaryDir m_dir;
    PrintSpooler::Tools m_tools;
};
