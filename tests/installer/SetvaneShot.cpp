// The installer's window for a look by eye, as a user meets it: the worker
// held while it installs the printer, so the progress stays on screen.
// Runs against the fake machine in a temporary program folder; it does not
// touch the print system. Development only. Usage: SetvaneShot [SECONDS]
#include "CSetvaneDlg.h"
#include "FakeInstallPlatform.h"
#include "TempProgramFolder.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10;
    TempProgramFolder folder;
    FakeInstallPlatform platform;
    platform.m_strHoldIn = QStringLiteral("InstallPrinter");
    CSetvaneDlg dlg(platform, folder.Path());
    // The worker is let go before the dialog waits for it at its end.
    QTimer::singleShot(seconds * 1000,
                       [&]
                       {
                           platform.Release();
                           platform.Release();
                       });
    dlg.exec();
    return 0;
}
