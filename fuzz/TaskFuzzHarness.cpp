#include "TaskFuzzHarness.h"

#include "AppDir.h"
#include "CInterfaceTask.h"
#include "CObjCurrentUser.h"
#include "CObjFaxInfoDB.h"
#include "CObjMain.h"
#include "CobjCallRef.h"
#include "CobjTaskPool.h"
#include "Constants.h"
#include "GbkCodec.h"
#include "LineFrame.h"
#include "XEvents.h"
#include "XQTcpSocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdlib>
#include <vector>

namespace
{
constexpr int kMaxMessage = LINE_FRAME_MAX_RECV - LINE_FRAME_HEAD_SIZE;

// Runs the event loop until the test holds, for at most a second.
template <class Test> bool SpinUntil(Test test)
{
    QElapsedTimer waited;
    waited.start();
    while (!test())
    {
        if (waited.elapsed() > 1000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

struct Setup
{
    Setup()
    {
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv); // lives as long as the process
        folder = new QTemporaryDir;
        SetAppDirOverride(GbkCodec::PathToGbk(folder->path() + QLatin1Char('/')));
        hub = GetObjMain();
        CObjCurrentUser* user = hub->GetCurrentUser();
        user->SetAccount("fuzz");
        user->CreateUserDirs();
        user->OnLogin(true);
        XLoginEvent complete(4);
        hub->Notify(&complete);
        // No input is worth a disk flush: commits stay in memory until the
        // system writes them.
        hub->GetFaxInfoDB()->ExecSql("PRAGMA synchronous=OFF");
        listener = new QTcpServer;
        if (!listener->listen(QHostAddress::LocalHost))
            std::abort();
        QObject::connect(listener, &QTcpServer::newConnection,
                         [this]
                         {
                             while (QTcpSocket* peer = listener->nextPendingConnection())
                                 QObject::connect(peer, &QTcpSocket::readyRead,
                                                  [peer] { peer->readAll(); });
                         });
        hub->GetSocket()->ConnectServer("127.0.0.1", listener->serverPort());
        if (!SpinUntil([this] { return hub->IsSocketIdle(); }))
            std::abort();
    }

    QTemporaryDir* folder = nullptr;
    QTcpServer* listener = nullptr;
    CObjMain* hub = nullptr;
};

Setup& TheSetup()
{
    static Setup* setup = new Setup; // never torn down: the process ends
    return *setup;
}

// One of the references the task holds, picked by the value given; 0 when
// it holds none.
int TaskRef(CObjMain* hub, uint16_t uid, unsigned pick)
{
    std::vector<int> refs;
    for (int ref = 1; ref < CobjCallRef::kRefCount; ++ref)
        if (hub->GetCallRef()->GetUID(ref) == uid)
            refs.push_back(ref);
    return refs.empty() ? 0 : refs[pick % refs.size()];
}

void Deliver(CObjMain* hub, uint16_t uid, const uint8_t* bytes, int length)
{
    uint8_t frame[LINE_FRAME_MAX_RECV] = {};
    uint8_t* message = frame + LINE_FRAME_HEAD_SIZE;
    const int messageLength = std::max(length, 6);
    std::copy(bytes, bytes + length, message);
    const int ref = TaskRef(hub, uid, unsigned(message[3] | message[4] << 8));
    if (ref != 0)
    {
        message[3] = uint8_t(ref);
        message[4] = 0;
    }
    message[5] |= 0x80; // an answer
    Vexo_Line_Put_Frame_Head(messageLength, frame);
    hub->OnRecvFrame(frame, LINE_FRAME_HEAD_SIZE + messageLength);
}

void Reset(CObjMain* hub)
{
    // Every error line also queues a report for the server; the queue file
    // would grow with each input and slow every later one.
    QFile::remove(GbkCodec::PathFromGbk(GetAppDir() + FILE_FEEDBACK));
    hub->GetTaskPool()->ClearTasks();
    hub->GetCallRef()->FreeAll();
    SpinUntil([hub] { return hub->IsSocketIdle(); });
}
} // namespace

CObjFaxInfoDB& TaskFuzzHarness::Store()
{
    return *TheSetup().hub->GetFaxInfoDB();
}

void TaskFuzzHarness::Run(CInterfaceTask* task, const uint8_t* data, size_t size)
{
    CObjMain* hub = TheSetup().hub;
    Reset(hub);
    hub->AddTask(task); // starts at once: the connection is idle
    const uint16_t uid = task->GetUID();
    size_t at = 0;
    while (at + 2 <= size)
    {
        const int length = (data[at] | data[at + 1] << 8) % (kMaxMessage + 1);
        at += 2;
        if (length == 0)
        {
            XTimerLoopEvent tick;
            hub->Notify(&tick);
            continue;
        }
        const int taken = int(std::min(size - at, size_t(length)));
        Deliver(hub, uid, data + at, taken);
        at += size_t(taken);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    Reset(hub);
}
