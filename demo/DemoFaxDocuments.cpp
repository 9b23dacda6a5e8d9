#include "DemoFaxDocuments.h"

#include "FakeFaxImage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSet>

namespace
{
constexpr int kMaxPages = 10000; // a longer chain is taken for a loop

quint32 ReadNumber(const QByteArray& bytes, qint64 offset, int size, bool littleEndian)
{
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
    {
        const quint32 byte = uchar(bytes[int(offset + i)]);
        value |= littleEndian ? byte << (8 * i) : byte << (8 * (size - 1 - i));
    }
    return value;
}
} // namespace

QString DemoFaxDocuments::Folder()
{
    const QString bin = qEnvironmentVariable("FAX_BIN_DIR");
    if (!bin.isEmpty())
        return bin + QStringLiteral("/demo-faxes");
    // Beside the program, in the install's shared data (<prefix>/lib/tessary
    // -> <prefix>/share/tessary), or beside the programs when a test runs by
    // hand.
    const QString dir = QCoreApplication::applicationDirPath();
    const QString beside = dir + QStringLiteral("/demo-faxes");
    for (const QString& other : {dir + QStringLiteral("/../../share/tessary/demo-faxes"),
                                 dir + QStringLiteral("/../bin/demo-faxes")})
        if (!QDir(beside).exists() && QDir(other).exists())
            return QDir::cleanPath(other);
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
    if (CountPages(tiff) == 0)
        tiff = FakeFaxImage::Make(fallbackPages, int(qHash(name) % 97));
    loaded.insert(name, tiff);
    return tiff;
}

int DemoFaxDocuments::CountPages(const QByteArray& tiff)
{
    if (tiff.size() < 8)
        return 0;
    const bool littleEndian = tiff.startsWith(QByteArray("II*\0", 4));
    if (!littleEndian && !tiff.startsWith(QByteArray("MM\0*", 4)))
        return 0;
    QSet<quint32> seen;
    quint32 offset = ReadNumber(tiff, 4, 4, littleEndian);
    while (offset != 0)
    {
        if (seen.contains(offset) || seen.size() >= kMaxPages || qint64(offset) + 2 > tiff.size())
            return 0;
        seen.insert(offset);
        const quint32 entries = ReadNumber(tiff, offset, 2, littleEndian);
        const qint64 next = qint64(offset) + 2 + qint64(entries) * 12;
        if (next + 4 > tiff.size())
            return 0;
        offset = ReadNumber(tiff, next, 4, littleEndian);
    }
    return seen.size();
}
