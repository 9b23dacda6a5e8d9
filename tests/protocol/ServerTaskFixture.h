#pragma once

// What every server-task test stands on: a hub in a temporary program folder
// with a fake clock, and a fake fax server it connects to over TCP. A task
// added to the hub gets it as its host, as in the client. Each task family
// adds its own event recorder on top.

#include "CObjCurrentUser.h"
#include "CObjMain.h"
#include "CObjSubject.h"
#include "CobjTaskPool.h"
#include "FakeClock.h"
#include "FakeFaxServer.h"
#include "GbkCodec.h"
#include "TempProgramFolder.h"
#include "XEvents.h"
#include "XQTcpSocket.h"

#include <QtTest>

#include <string>
#include <vector>

class ServerTaskFixture
{
public:
    ServerTaskFixture() : hub(GetObjMain()) { server.Listen(); }
    ~ServerTaskFixture() { CObjMain::Release(); }

    // What a completed login leaves: the user's folders and open stores.
    void LogIn(const char* account = "alice")
    {
        CObjCurrentUser* user = hub->GetCurrentUser();
        user->SetAccount(account);
        user->CreateUserDirs();
        user->OnLogin(true);
        XLoginEvent complete(4);
        hub->Notify(&complete);
    }

    // Connects the hub to the fake server and waits until it can send. The
    // server serves the connection as one whose login it accepted: the
    // tasks under test stand after a login (LogIn), which these tests make
    // without the exchange.
    bool Connect()
    {
        hub->GetSocket()->ConnectServer("127.0.0.1", server.Port());
        const bool connected =
            QTest::qWaitFor([this] { return hub->IsSocketIdle() && server.HasClient(); }, 5000);
        server.TrustLatestClient();
        return connected;
    }

    // Waits until the task pool is empty (every task ended).
    bool WaitForIdlePool(int ms = 5000)
    {
        return QTest::qWaitFor([this] { return hub->GetTaskPool()->GetTaskCount() == 0; }, ms);
    }

    // The requests of the form as the server received them, unpacked.
    template <class Req> std::vector<Req> RequestsOf() const
    {
        std::vector<Req> out;
        for (const FakeFaxRequest& request : server.Requests())
        {
            Req msg;
            if (request.Is<Req>() && request.Unpack(msg))
                out.push_back(msg);
        }
        return out;
    }

    // The one-second ticks that age tasks and call references.
    void Tick(int count = 1)
    {
        XTimerLoopEvent tick;
        for (int i = 0; i < count; ++i)
        {
            clock.Tick();
            hub->Notify(&tick);
        }
    }

    // Lines of the hub's log (UTF-8 on disk) holding the text.
    int LogCount(const char* utf8) const
    {
        return QString::fromUtf8(LogBytes()).count(QString::fromUtf8(utf8));
    }
    QByteArray LogBytes() const { return folder.ReadFile(QStringLiteral("Data/Run.txt")); }

    // The folder comes first: the hub takes its program folder on creation.
    TempProgramFolder folder;
    FakeClock clock;
    FakeFaxServer server;
    CObjMain* hub;
};

// GBK bytes of a UTF-8 literal.
inline std::string Gbk(const char* utf8)
{
    return GbkCodec::FromUnicode(QString::fromUtf8(utf8));
}
