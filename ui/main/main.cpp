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
    // The data folder (the program folder, unless the programs are installed
    // into the system) is the current folder: "ip.txt" and the other plain
    // file names are found there.
    const QString dataDir = GbkCodec::PathFromGbk(GetDataDir());
    QDir::setCurrent(dataDir);
    QApplication::setQuitOnLastWindowClosed(false);
    FileMessageRecorder::InstallFromEnvironment();
    TestDriver::StartFromEnvironment();
    return TessaryStartup(dataDir).Run(QCoreApplication::arguments());
}
