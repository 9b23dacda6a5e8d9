// Swapwell: installs the upgrade files that wait while the fax client runs,
// then starts the client again. No window, no arguments; exit code 0, or 1
// when it refused to work as root or on programs the system's packages own.
#include "AppDir.h"
#include "CUpdateHelper.h"
#include "FolderOwnerRights.h"
#include "GbkCodec.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const std::string appDir = GetAppDir();
    if (IsSystemInstall())
    {
        std::fprintf(stderr, "Swapwell: these programs were installed by the system's packages; "
                             "nothing installed.\n");
        return 1;
    }
    // Started by root, it does its work as the owner of the program folder,
    // and so the client it starts again runs as that user, never as root.
    QString error;
    bool restartClient = true;
    switch (FolderOwnerRights::BecomeOwnerOf(GbkCodec::PathFromGbk(appDir), &error))
    {
    case FolderOwnerRights::Outcome::NotRoot:
    case FolderOwnerRights::Outcome::BecameOwner:
        break;
    case FolderOwnerRights::Outcome::OwnerIsRoot:
        restartClient = false;
        break;
    case FolderOwnerRights::Outcome::Refused:
        std::fprintf(stderr, "Swapwell: nothing installed: %s\n", qPrintable(error));
        return 1;
    }
    CUpdateHelper(appDir).Run(restartClient);
    if (!restartClient)
        std::fprintf(stderr, "Swapwell: the upgrade is installed; the fax client is not started "
                             "with root's rights: start it as the user who works with it.\n");
    return 0;
}
