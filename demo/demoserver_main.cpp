// fakefaxserver [port]: the fake fax server with its demo account, filled
// for trying the client (FakeFaxDemo::AddShowcase), on 127.0.0.1 only. The real service listens on
// port 843, the default here (binding it needs root or CAP_NET_BIND_SERVICE); port 0 takes any free
// port, which the first line of output names.

#include "FakeFaxDemo.h"
#include "FakeFaxServer.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    quint16 port = 843;
    const QStringList args = app.arguments();
    if (args.size() > 2 || (args.size() == 2 && args[1].startsWith('-')))
    {
        err << "usage: fakefaxserver [port]   (default 843; 0: any free port)" << Qt::endl;
        return 2;
    }
    if (args.size() == 2)
    {
        bool ok = false;
        const uint value = args[1].toUInt(&ok);
        if (!ok || value > 65535)
        {
            err << "fakefaxserver: not a port: " << args[1] << Qt::endl;
            return 2;
        }
        port = quint16(value);
    }

    FakeFaxServer server;
    FakeFaxDemo demo(server);
    demo.SetVerbose(true);
    demo.AddShowcase();
    demo.SetSendStepMs(6000); // what the user sends goes through its states
    if (!server.Listen(port))
    {
        err << "fakefaxserver: cannot listen on 127.0.0.1:" << port
            << (port < 1024 ? " (ports below 1024 need root or CAP_NET_BIND_SERVICE)" : "")
            << Qt::endl;
        return 1;
    }
    QObject::connect(&server, &FakeFaxServer::clientConnected,
                     [&out] { out << "client connected" << Qt::endl; });
    QObject::connect(&server, &FakeFaxServer::clientDisconnected,
                     [&out] { out << "client disconnected" << Qt::endl; });
    out << "fakefaxserver on 127.0.0.1:" << server.Port() << ", account \"" << FakeFaxDemo::kAccount
        << "\", password \"" << FakeFaxDemo::kPassword << "\"" << Qt::endl;
    return app.exec();
}
