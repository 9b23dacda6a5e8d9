// The fax client Tessary.

#include "AppDir.h"
#include "DemoSession.h"
#include "FileMessageRecorder.h"
#include "GbkCodec.h"
#include "MessageSink.h"
#include "TessaryCommandLine.h"
#include "TessaryStartup.h"
#include "TestDriver.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>

namespace
{
// The command line for scripts needs no display: it runs before any window
// system is asked for.
int RunCommandLine(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setCodec("UTF-8");
    err.setCodec("UTF-8");
    return TessaryCommandLine(out, err).Run(QCoreApplication::arguments());
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc > 1 && TessaryCommandLine::IsCommand({QString(), QString::fromLocal8Bit(argv[1])}))
        return RunCommandLine(argc, argv);
    QApplication app(argc, argv);
    const bool demo = DemoSession::Requested(QCoreApplication::arguments());
    if (demo)
    {
        QString error;
        const QString folder = DemoSession::PrepareFolder(&error);
        if (folder.isEmpty())
        {
            QTextStream(stderr) << "Tessary --demo: " << error << Qt::endl;
            return 1;
        }
        SetUserFolderOverride(GbkCodec::PathToGbk(folder));
    }
    // The data folder (the program folder, unless the programs are installed
    // into the system; the demo's own folder) is the current folder:
    // "ip.txt" and the other plain file names are found there.
    const QString dataDir = GbkCodec::PathFromGbk(GetDataDir());
    QDir::setCurrent(dataDir);
    QApplication::setQuitOnLastWindowClosed(false);
    MessageSink::Instance().SetProgramTitle(QStringLiteral("Marovia电子传真"));
    FileMessageRecorder::InstallFromEnvironment();
    TestDriver::StartFromEnvironment();
    return TessaryStartup(dataDir, demo).Run(QCoreApplication::arguments());
}
