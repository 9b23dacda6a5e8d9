#pragma once

#include <QLockFile>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QTranslator>

#include <memory>

// The start of the fax client, step by step: the write test of the data
// folder (the program folder unless installed into the system), a waiting upgrade handed to the
// update helper, one copy at a time, the translation, then the hub, the main window, the controller
// and the login dialog. main() only makes the application and runs it.
class TessaryStartup
{
public:
    explicit TessaryStartup(const QString& dataDir);

    // The whole start; the program's exit code.
    int Run(const QStringList& arguments);

    // False when the data folder cannot take a file (told to the user).
    bool OpenWriteTest();
    // True when downloaded upgrade files wait: the update helper is started
    // (or its absence told) and the client must stop.
    bool StartPendingUpgrade();
    // False when another copy runs (told to the user).
    bool TakeInstanceLock();
    void LoadTranslation();
    // "-startup" as the first argument after the program, exactly.
    static bool StartsInTray(const QStringList& arguments);

private:
    QString m_dataDir;
    QTemporaryFile m_writeTest;
    QLockFile m_instanceLock;
    QTranslator m_translator;
};
