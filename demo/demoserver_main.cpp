// tessary-demo-server [--seed FOLDER] [--with-parent] [PORT]: the demo fax
// server with its demo account, filled for trying the client
// (FakeFaxDemo::AddShowcase), on 127.0.0.1 only. The real service listens on
// port 843, the default here (binding it needs root or CAP_NET_BIND_SERVICE);
// port 0 takes any free port, which the first line of output names.
//
// The account's password is made at random for each run, so that no other
// user of the machine can log in to it: saved for the client with --seed
// (in its folder, which only the user can read), else named on the first
// line of output for whoever started the server by hand.
//
//   --seed FOLDER   first gives the client's folder FOLDER the demo account,
//                   saved in the login dialog with this run's password, and
//                   its address book; the ids of the faxes sent and arriving
//                   go on from those of the last run for FOLDER (kept in it),
//                   as the client there keeps its faxes by id
//   --with-parent   ends when its standard input closes: the program that
//                   started it (`tessary --demo`) holds the other end, and
//                   the kernel closes it when that program ends in any way

#include "DemoClientFolder.h"
#include "FakeFaxDemo.h"
#include "FakeFaxServer.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTextStream>

#include <unistd.h>

namespace
{
struct Options
{
    quint16 port = 843;
    QString seedFolder;
    bool withParent = false;
};

// Enough for a password nobody guesses, short enough to type.
constexpr int kPasswordBytes = 12;

int Usage(QTextStream& err)
{
    err << "usage: tessary-demo-server [--seed FOLDER] [--with-parent] [PORT]   (port 843 by "
           "default; 0: any free port)"
        << Qt::endl;
    return 2;
}

// False (told) for arguments that make no sense.
bool Parse(const QStringList& args, Options* options, QTextStream& err)
{
    bool portGiven = false;
    for (int i = 1; i < args.size(); ++i)
    {
        const QString& arg = args[i];
        if (arg == QLatin1String("--seed") && i + 1 < args.size())
            options->seedFolder = args[++i];
        else if (arg == QLatin1String("--with-parent"))
            options->withParent = true;
        else if (!arg.startsWith('-') && !portGiven)
        {
            bool ok = false;
            const uint value = arg.toUInt(&ok);
            if (!ok || value > 65535)
            {
                err << "tessary-demo-server: not a port: " << arg << Qt::endl;
                return false;
            }
            options->port = quint16(value);
            portGiven = true;
        }
        else
        {
            Usage(err);
            return false;
        }
    }
    return true;
}

// A password for this run from the system's random source.
QByteArray RandomPassword()
{
    QByteArray bytes(kPasswordBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                          kPasswordBytes / int(sizeof(quint32)));
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Quits once standard input reaches its end (or fails): the parent is gone.
void QuitWhenStdinCloses(QCoreApplication& app)
{
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app,
                     [notifier]
                     {
                         char buffer[256];
                         const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
                         if (got > 0)
                             return;
                         notifier->setEnabled(false);
                         QCoreApplication::quit();
                     });
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    Options options;
    if (!Parse(app.arguments(), &options, err))
        return 2;
    const QByteArray password = RandomPassword();
    if (!options.seedFolder.isEmpty())
    {
        QString error;
        const int added = DemoClientFolder::Seed(options.seedFolder, password, &error);
        if (added < 0)
        {
            err << "tessary-demo-server: " << error << Qt::endl;
            return 1;
        }
        out << "tessary-demo-server: " << added << " contacts added" << Qt::endl;
    }

    FakeFaxServer server;
    FakeFaxDemo demo(server);
    demo.SetPassword(password);
    demo.SetVerbose(true);
    demo.AddShowcase();
    demo.SetSendStepMs(6000); // what the user sends goes through its states
    if (!options.seedFolder.isEmpty())
    {
        QString error;
        if (!demo.KeepIdsIn(DemoClientFolder::NextFaxIdFile(options.seedFolder), &error))
        {
            err << "tessary-demo-server: " << error << Qt::endl;
            return 1;
        }
    }
    if (!server.Listen(options.port))
    {
        err << "tessary-demo-server: cannot listen on 127.0.0.1:" << options.port
            << (options.port < 1024 ? " (ports below 1024 need root or CAP_NET_BIND_SERVICE)" : "")
            << Qt::endl;
        return 1;
    }
    if (options.withParent)
        QuitWhenStdinCloses(app);
    QObject::connect(&server, &FakeFaxServer::clientConnected,
                     [&out] { out << "client connected" << Qt::endl; });
    QObject::connect(&server, &FakeFaxServer::clientDisconnected,
                     [&out] { out << "client disconnected" << Qt::endl; });
    out << "tessary-demo-server on 127.0.0.1:" << server.Port() << ", account \""
        << FakeFaxDemo::kAccount << "\", password "
        << (options.seedFolder.isEmpty() ? '"' + QString::fromLatin1(password) + '"'
                                         : QStringLiteral("saved in ") + options.seedFolder)
        << Qt::endl;
    return app.exec();
}
