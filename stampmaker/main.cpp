/*
 * Starts the stamp maker: refuses to run without a display, then adds the plug-in and translation
 * paths from the program's folder and shows the centred main window.
 */
#include "AppDir.h"
#include "DisplayCheck.h"
#include "GbkCodec.h"
#include "QtChineseTranslation.h"
#include "Sigilor.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Checked before QApplication is created.
    if (!DisplayCheck::Require(QStringLiteral("Sigilo")))
        return 1;
    QApplication app(argc, argv);
    // Image format plug-ins shipped beside the program.
    QCoreApplication::addLibraryPath(GbkCodec::PathFromGbk(GetAppDir()) +
                                     QStringLiteral("plugins"));
    QtChineseTranslation::Install(GbkCodec::PathFromGbk(GetAppDir()));
    Sigilor window;
    window.PlaceOnScreen();
    window.show();
    window.setWindowTitle(QStringLiteral("图片印章处理"));
    return app.exec();
}
