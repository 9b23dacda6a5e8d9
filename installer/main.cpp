#include "AppDir.h"
#include "CSetvaneApp.h"
#include "CSetvanePlatform.h"
#include "CSetvaneTerminal.h"
#include "DisplayCheck.h"
#include "GbkCodec.h"

#include "QtChineseTranslation.h"

#include <QApplication>
#include <QTextStream>

namespace
{
// Over ssh, in a package script, or where the display does not answer: the
// install told on the terminal.
int RunInTerminal(int argc, char* argv[], const DisplayCheck::Answer& display)
{
    QCoreApplication app(argc, argv);
    CSetvanePlatform platform;
    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setCodec("UTF-8");
    err.setCodec("UTF-8");
    // Said when a display was named: its user expected a window.
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        err << "setvane: " << display.reasonZh << QStringLiteral("，在终端中安装。 ")
            << display.reasonEn << ": installing in the terminal.\n";
    CSetvaneTerminal terminal(platform, GbkCodec::PathFromGbk(GetAppDir()),
                              QCoreApplication::arguments().value(0), out, err);
    return terminal.Run();
}
} // namespace

int main(int argc, char* argv[])
{
    const DisplayCheck::Answer display = DisplayCheck::Ask();
    if (!display.usable)
        return RunInTerminal(argc, argv, display);
    QApplication app(argc, argv);
    QtChineseTranslation::Install();

    CSetvanePlatform platform;
    CSetvaneApp theApp(platform);
    return theApp.InitInstance();
}
