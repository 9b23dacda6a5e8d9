// The fax client Tessary.

#include "AppDir.h"
#include "DemoSession.h"
#include "DisplayCheck.h"
#include "GbkCodec.h"
#include "MessageSink.h"
#include "TessaryCommandLine.h"
#include "TessaryStartup.h"
#ifdef TESSARY_TEST_VARIANT
#include "FileMessageRecorder.h"
#include "TestDriver.h"
#endif

#include <QApplication>
#include <QDir>
#include <QTextStream>

namespace
{
bool IsCommand(const char* argument)
{
    return TessaryCommandLine::IsCommand({QString(), QString::fromLocal8Bit(argument)});
}

// The command line for scripts needs no display: it runs before any window
// system is asked for. After --demo it acts on the demo's folder and client.
int RunCommandLine(int argc, char* argv[], bool demo)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setCodec("UTF-8");
    err.setCodec("UTF-8");
    QStringList arguments = QCoreApplication::arguments();
    TessaryCommandLine commandLine(out, err);
    if (demo)
    {
        QString error;
        const QString folder = DemoSession::PrepareFolder(&error);
        if (folder.isEmpty())
        {
            err << "Tessary --demo: " << error << Qt::endl;
            return TessaryCommandLine::kFailed;
        }
        SetUserFolderOverride(GbkCodec::PathToGbk(folder));
        commandLine.UseDemo();
        arguments.removeAt(1);
    }
    return commandLine.Run(arguments);
}

QStringList ArgumentsOf(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}
} // namespace

int main(int argc, char* argv[])
{
    const QStringList arguments = ArgumentsOf(argc, argv);
    const bool demoFirst = DemoSession::Requested(arguments);
    // Commands need no display, nor does an unknown option: it is told as
    // the command line tells its usage errors, and nothing starts.
    if (argc > 1 && IsCommand(argv[1]))
        return RunCommandLine(argc, argv, false);
    if (argc > 2 && demoFirst && IsCommand(argv[2]))
        return RunCommandLine(argc, argv, true);
    const QString unknown = TessaryStartup::UnknownClientArgument(arguments);
    if (!unknown.isEmpty())
    {
        QTextStream err(stderr);
        err.setCodec("UTF-8");
        err << TessaryCommandLine::UnknownArgument(unknown) << "\n\n"
            << TessaryCommandLine::HelpText();
        return TessaryCommandLine::kUsage;
    }
    if (!DisplayCheck::Require(QStringLiteral("Tessary")))
        return 1;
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
#ifdef TESSARY_TEST_VARIANT
    // Tessary-testing alone: message boxes written to a file, a test's
    // commands taken from its socket.
    FileMessageRecorder::InstallFromEnvironment();
    TestDriver::StartFromEnvironment();
#endif
    return TessaryStartup(dataDir, demo).Run(QCoreApplication::arguments());
}
