#include "AppDir.h"
#include "CSetvaneApp.h"
#include "CSetvanePlatform.h"
#include "CSetvaneTerminal.h"
#include "GbkCodec.h"

#include "QtChineseTranslation.h"

#include <QApplication>
#include <QTextStream>

namespace
{
// Whether a window can be shown: a display to show it on, or a platform
// chosen on purpose (offscreen ...).
bool HasDisplay()
{
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    return false;
}

// Over ssh or in a package script: the install told on the terminal.
int RunInTerminal(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    CSetvanePlatform platform;
    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setCodec("UTF-8");
    err.setCodec("UTF-8");
    CSetvaneTerminal terminal(platform, GbkCodec::PathFromGbk(GetAppDir()),
                              QCoreApplication::arguments().value(0), out, err);
    return terminal.Run();
}
} // namespace

int main(int argc, char* argv[])
{
    if (!HasDisplay())
        return RunInTerminal(argc, argv);
    QApplication app(argc, argv);
    QtChineseTranslation::Install();

    CSetvanePlatform platform;
    CSetvaneApp theApp(platform);
    return theApp.InitInstance();
}
