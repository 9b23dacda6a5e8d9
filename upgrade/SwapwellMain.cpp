// Swapwell: installs the upgrade files that wait while the fax client runs,
// then starts the client again. No window, no arguments, exit code 0.
#include "AppDir.h"
#include "CUpdateHelper.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    CUpdateHelper(GetAppDir()).Run();
    return 0;
}
