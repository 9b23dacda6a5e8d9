#pragma once

// A hub in a temporary program folder, connected to a fake fax server that
// takes uploads, with the modem receiver wired to it as the program wires it
// and the simulated line playing the script each test writes. The message
// pool is pumped as the controller's timer pumps it.

#include "AppDir.h"
#include "CMsgPoolType.h"
#include "CObjCurrentUser.h"
#include "CObjFaxInfoDB.h"
#include "CObjModemRecv.h"
#include "CObjMsgPool.h"
#include "FakeFaxImage.h"
#include "FaxTaskMakers.h"
#include "ServerTaskFixture.h"
#include "UploadServer.h"

#include <QDir>
#include <QtTest>

#include <functional>
#include <memory>

// The threads of this process, to see that none is left behind.
inline int ThreadCount()
{
    return QDir(QStringLiteral("/proc/self/task"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
        .size();
}

class ModemEventRecorder : public CInterfaceObserver
{
public:
    void UpdateObserver(CXEvent* event) override
    {
        if (event->GetType() == XEVENT_MODEM_DEVICE)
        {
            auto* device = static_cast<XModemDeviceEvent*>(event);
            texts.append(GbkCodec::ToUnicode(device->m_strText).simplified());
            ringing.append(device->m_bRinging);
        }
        else if (event->GetType() == XEVENT_MODEM_NEWFAX)
            ++newFaxes;
    }
    int CountText(const QString& text) const { return texts.count(text); }

    QStringList texts;
    QList<bool> ringing;
    int newFaxes = 0;
};

class ModemFixture : public ServerTaskFixture
{
public:
    static constexpr uint32_t kServerId = 7001;

    explicit ModemFixture(bool login = true) : upload(server, kServerId)
    {
        hub->GetSubject()->Attach(&events);
        CObjMain::TaskMakers makers;
        FillFaxTaskMakers(makers);
        hub->SetTaskMakers(makers);
        SetModemReceiverAccess(CObjModemRecv::HubAccess());
        if (login)
            LogIn();
        Connect();
    }
    ~ModemFixture()
    {
        CObjModemRecv::FreeInstance();
        SetModemReceiverAccess(ModemReceiverAccess());
        hub->GetSubject()->Detach(&events);
    }

    // The script of the simulated line; "%SEND%" stands for the sent fax.
    void WriteScript(QByteArray script)
    {
        script.replace("%SEND%", sendFile.toUtf8());
        QVERIFY(folder.WriteFile(QStringLiteral("Data/SimLine.txt"), script));
    }

    void WriteSendFax(const QByteArray& tiff)
    {
        sendFile = folder.FilePath(QStringLiteral("send.tif"));
        QVERIFY(folder.WriteFile(QStringLiteral("send.tif"), tiff));
    }

    CObjModemRecv* StartReceiver(int ringNumber, bool autoAnswer,
                                 const std::string& port = "SIMLINE")
    {
        CObjModemRecv* receiver = CObjModemRecv::Instance(*hub);
        StuModemParam param;
        param.strPort = port;
        param.strFaxFile = GetAppDir() + "Modem.tiff";
        receiver->Start(param);
        receiver->SetRingNumber(ringNumber);
        receiver->SetAutoAnswer(autoAnswer);
        return receiver;
    }

    // Hands the worker threads' messages to the hub until done holds.
    bool PumpUntil(const std::function<bool()>& done, int ms = 20000)
    {
        return QTest::qWaitFor(
            [&]
            {
                for (int i = 0; i < 50 && hub->GetMsgPool()->Count() > 0; ++i)
                    hub->GetMsgPool()->DispatchOne();
                return done();
            },
            ms);
    }
    bool PumpUntilText(const char* utf8, int count = 1, int ms = 20000)
    {
        return PumpUntil([&] { return events.CountText(QString::fromUtf8(utf8)) >= count; }, ms);
    }

    CObjFaxInfoDB* Store() const { return hub->GetFaxInfoDB(); }
    int RecvRows() const
    {
        return Store() ? Store()->QueryInt("SELECT COUNT(*) FROM tb_RecvPool;") : 0;
    }
    QStringList WaitingFiles() const
    {
        return QDir(folder.FilePath(QStringLiteral("Data/ModemWaiting"))).entryList(QDir::Files);
    }

    UploadServer upload;
    ModemEventRecorder events;
    QString sendFile;
};
