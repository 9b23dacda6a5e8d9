// Renovar: downloads and installs the upgrade the server described, and tells
// the fax client by its exit code what is left to do.
#include "AppDir.h"
#include "CUpgradeDownloader.h"
#include "DebugOutput.h"
#include "DisplayCheck.h"
#include "GbkCodec.h"
#include "QtChineseTranslation.h"
#include "Upvantor.h"
#ifdef RENOVAR_TEST_VARIANT
#include "ReleaseSignature.h"
#endif

#include <QApplication>
#include <QLockFile>
#include <cstdio>

int main(int argc, char* argv[])
{
    // Nothing is downloaded without a window to show it in: the client
    // hears that nothing is left to do.
    if (!DisplayCheck::Require(QStringLiteral("Renovar")))
        return UPGRADE_EXIT_DONE;
    QApplication app(argc, argv);
#ifdef RENOVAR_TEST_VARIANT
    ReleaseSignature::TrustInsteadForTests(
        QByteArray::fromBase64(qgetenv(ReleaseSignature::kTestKeyVariable)));
#endif
    const std::string appDir = GetAppDir();
    // Programs installed by the system's packages are updated by them alone.
    if (IsSystemInstall())
    {
        std::fprintf(stderr, "Renovar: these programs were installed by the system's packages; "
                             "update them through the package manager. Nothing was downloaded.\n");
        return UPGRADE_EXIT_DONE;
    }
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
