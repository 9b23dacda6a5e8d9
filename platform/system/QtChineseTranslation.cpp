#include "QtChineseTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

bool QtChineseTranslation::Install(const QString& programDir)
{
    // Owned by the application, which keeps only a pointer to it.
    static QPointer<QTranslator> translator;
    if (!translator.isNull())
        return true;
    auto* loaded = new QTranslator(QCoreApplication::instance());
    const QString name = QStringLiteral("qt_zh_CN.qm");
    // The program folder's copy first, then the one Qt brings.
    if (!(!programDir.isEmpty() && loaded->load(programDir + name)) &&
        !loaded->load(name, QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
    {
        delete loaded;
        return false;
    }
    QCoreApplication::installTranslator(loaded);
    translator = loaded;
    return true;
}
