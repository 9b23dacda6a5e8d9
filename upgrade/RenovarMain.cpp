// Renovar: downloads and installs the upgrade the server described, and tells
// the fax client by its exit code what is left to do.
#include "AppDir.h"
#include "CUpgradeDownloader.h"
#include "DebugOutput.h"
#include "GbkCodec.h"
#include "QtChineseTranslation.h"
#include "Upvantor.h"

#include <QApplication>
#include <QLockFile>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const std::string appDir = GetAppDir();
    QtChineseTranslation::Install(GbkCodec::PathFromGbk(appDir));
    // One downloader per program folder. A lock file, unlike shared memory,
    // is taken over when the copy that held it has crashed.
    QLockFile instance(GbkCodec::PathFromGbk(appDir) + QStringLiteral("Renovar.lock"));
    if (!instance.tryLock(0))
        return UPGRADE_EXIT_DONE;
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() == 1)
        OutputDebugText(arguments.front().toStdString() + "\n");
    Upvantor window(appDir, arguments == QStringList{QStringLiteral("0")});
    if (arguments != QStringList{QStringLiteral("0")})
        window.show();
    return app.exec();
}
