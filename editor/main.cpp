#include "CPictavoApp.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pictavo"));
    CPictavoApp pictavo;
    if (!pictavo.InitInstance(QApplication::arguments().mid(1)))
        return 1;
    return app.exec();
}
