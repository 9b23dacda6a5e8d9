// The fax client Tessary.

#include "AppDir.h"
#include "FileMessageRecorder.h"
#include "GbkCodec.h"
#include "TessaryStartup.h"
#include "TestDriver.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The program folder is the current folder: "ip.txt" and the other
    // plain file names are found there.
    const QString appDir = GbkCodec::PathFromGbk(GetAppDir());
    QDir::setCurrent(appDir);
    QApplication::setQuitOnLastWindowClosed(false);
    FileMessageRecorder::InstallFromEnvironment();
    TestDriver::StartFromEnvironment();
    return TessaryStartup(appDir).Run(QCoreApplication::arguments());
}
