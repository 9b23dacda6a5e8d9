/*
 * Starts the editor: exits with 1 when DisplayCheck::Require or InitInstance fails, otherwise runs
 * the Qt event loop.
 */
#include "AppDir.h"
#include "CPictavoApp.h"
#include "DisplayCheck.h"
#include "GbkCodec.h"
#include "QtChineseTranslation.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    if (!DisplayCheck::Require(QStringLiteral("Pictavo")))
        return 1;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pictavo"));
    QtChineseTranslation::Install(GbkCodec::PathFromGbk(GetAppDir()));
    CPictavoApp pictavo;
    // mid(1) drops the program path, so InitInstance sees only the user's arguments.
    if (!pictavo.InitInstance(QApplication::arguments().mid(1)))
        return 1;
    return app.exec();
}
