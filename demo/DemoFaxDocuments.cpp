/*
 * Finds and loads the demo fax documents. Folder picks the directory from FAX_BIN_DIR or from
 * places around the program's folder. Load reads "name.tif" from there once per name and keeps the
 * bytes in a process-wide cache behind a mutex. A file that is missing or has no pages is replaced
 * by synthetic pages, and the replacement is cached as well.
 */
#include "DemoFaxDocuments.h"

#include "FakeFaxImage.h"
#include "FaxImageFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>

QString DemoFaxDocuments::Folder()
{
    // When the variable is set it wins over every other location.
    const QString bin = qEnvironmentVariable("FAX_BIN_DIR");
    if (!bin.isEmpty())
        return bin + QStringLiteral("/demo-faxes");
    // Beside the program, in the install's shared data (<prefix>/lib/tessary
    // -> <prefix>/share/tessary), or beside the programs when a test runs by
    // hand.
    const QString dir = QCoreApplication::applicationDirPath();
    const QString beside = dir + QStringLiteral("/demo-faxes");
    // The other places are tried only when the folder beside the program is missing; the first one
    // that exists is returned, with its path cleaned.
    for (const QString& other : {dir + QStringLiteral("/../../share/tessary/demo-faxes"),
                                 dir + QStringLiteral("/../bin/demo-faxes")})
        if (!QDir(beside).exists() && QDir(other).exists())
            return QDir::cleanPath(other);
    // This is returned even when it does not exist, and Load then falls back to synthetic pages.
    return beside;
}

QByteArray DemoFaxDocuments::Load(const QString& name, int fallbackPages)
{
    static QMutex mutex;
    static QHash<QString, QByteArray> loaded;
    const QMutexLocker lock(&mutex);
    const auto found = loaded.constFind(name);
    if (found != loaded.constEnd())
        return *found;
    QFile file(Folder() + QLatin1Char('/') + name + QStringLiteral(".tif"));
    QByteArray tiff = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (FaxImageFile::CountPages(tiff) == 0)
        tiff = FakeFaxImage::Make(fallbackPages, int(qHash(name) % 97));
    loaded.insert(name, tiff);
    return tiff;
}
