#include "CSetvaneApp.h"
#include "CSetvanePlatform.h"

#include "QtChineseTranslation.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QtChineseTranslation::Install();

    CSetvanePlatform platform;
    CSetvaneApp theApp(platform);
    return theApp.InitInstance();
}
