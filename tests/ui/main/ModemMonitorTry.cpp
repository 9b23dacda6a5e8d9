// Tries the modem monitor by hand: a hub in a fresh temporary program folder,
// the receiver on the simulated line, and one scripted call that sends a
// three-page fax at the pace of a phone line. Not part of the product.
//   ModemMonitorTry [SCRIPT]    (default: a call with caller id and 3 rings)

#include "AppDir.h"
#include "CObjControl.h"
#include "CObjMain.h"
#include "CObjModemRecv.h"
#include "CObjMsgPool.h"
#include "CObjSubject.h"
#include "CdlgModemMessage.h"
#include "ClientDialogsFactory.h"
#include "FakeFaxImage.h"
#include "ModemControl.h"
#include "TempProgramFolder.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TempProgramFolder folder;
    QFile ring(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/Audio/ringin.wav"));
    if (ring.open(QIODevice::ReadOnly))
        folder.WriteFile(QStringLiteral("Audio/ringin.wav"), ring.readAll());
    folder.WriteFile(QStringLiteral("Data/send.tif"), FakeFaxImage::Make(3, 2));
    QByteArray script =
        "ringgap 1500\ncall\n callerid NMBR = 075512345678\n ring 3\n fax send.tif\n";
    if (argc > 1)
    {
        QFile file(QString::fromLocal8Bit(argv[1]));
        if (file.open(QIODevice::ReadOnly))
            script = file.readAll();
    }
    folder.WriteFile(QStringLiteral("Data/SimLine.txt"), script);

    SetModemReceiverAccess(CObjModemRecv::HubAccess());
    CObjMain* hub = GetObjMain();
    // The controller logs the modem events in its monitor, as in the client.
    auto control = std::make_unique<CObjControl>(*hub);
    control->SetDialogs(std::make_unique<ClientDialogsFactory>(*control));
    dynamic_cast<CdlgModemMessage*>(control->Modem()->ModemMonitor())->move(40, 40);
    control->Modem()->ShowModemMonitor();
    CObjModemRecv* receiver = CObjModemRecv::Instance(*hub);
    receiver->Start({"SIMLINE", GetAppDir() + "Modem.tiff"});
    receiver->SetRingNumber(3);
    receiver->SetAutoAnswer(true);
    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, [hub] { hub->GetMsgPool()->DispatchOne(); });
    pump.start(50);
    const int result = app.exec();
    control.reset();
    CObjMain::Release();
    return result;
}
