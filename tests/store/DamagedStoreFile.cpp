/*
 * Damages a closed SQLite store file in the ways FileDamage names, and keeps an immutable mark on
 * a file for a scope. DamageStoreFile first folds the write-ahead log into the main file through a
 * short-lived RawDb, then reads the bytes and applies one damage. Page damage finds a leaf of the
 * named table or index through the dbstat table and overwrites it with zeros in place.
 */
#include "DamagedStoreFile.h"

#include "TempUserFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

namespace
{
// The page of the leaves of name in the middle of them, and the page size.
bool MiddleLeafOf(const std::string& path, const std::string& name, qint64* offset, int* size)
{
    RawDb raw(path);
    // dbstat numbers pages from 1, so page n starts at (n-1) times the page size; of 5 leaves the
    // one at position 2 is taken, and page 7 of 4096 bytes starts at 24576.
    const QList<QByteArray> leaves = raw.Column("SELECT pageno FROM dbstat WHERE name='" + name +
                                                "' AND pagetype='leaf' ORDER BY pageno;");
    if (leaves.isEmpty())
        return false;
    *size = raw.Int("PRAGMA page_size;");
    *offset = (leaves[leaves.size() / 2].toLongLong() - 1) * *size;
    // A page size that cannot be read comes back as 0 and counts as failure.
    return *size > 0;
}

bool ZeroLeaf(const std::string& path, const std::string& name)
{
    qint64 offset = 0;
    int size = 0;
    // An empty name means the caller gave no table or index for this damage.
    if (name.empty() || !MiddleLeafOf(path, name, &offset, &size))
        return false;
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadWrite) && file.seek(offset) &&
           file.write(QByteArray(size, '\0')) == size;
}

bool Rewrite(const std::string& path, const QByteArray& bytes)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QByteArray RandomBytes(int size)
{
    QByteArray bytes(size, '\0');
    // A fixed seed writes the same bytes on every run, so a failing case repeats.
    QRandomGenerator generator(20240601);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}
} // namespace

bool DamageStoreFile(const std::string& path, FileDamage damage, const std::string& table,
                     const std::string& index)
{
    {
        // The connection lives only in this block, so it closes before the file is read or
        // changed; TRUNCATE empties the log, leaving every row in the main file the damage
        // reaches.
        RawDb raw(path);
        if (!raw.Exec("PRAGMA wal_checkpoint(TRUNCATE);"))
            return false;
    }
    const QString file = QString::fromStdString(path);
    const QByteArray bytes = FileBytes(path);
    switch (damage)
    {
    case FileDamage::Truncated:
        // An 8192-byte file is cut to 4096.
        return QFile::resize(file, bytes.size() / 2);
    case FileDamage::RandomBytes:
        return Rewrite(path, RandomBytes(bytes.size()));
    case FileDamage::ZeroLength:
        return Rewrite(path, QByteArray());
    case FileDamage::Folder:
        // The folder gets a child, so it is not an empty folder.
        return QFile::remove(file) && QDir().mkdir(file) &&
               QDir().mkdir(file + QStringLiteral("/inside"));
    case FileDamage::TablePage:
        return ZeroLeaf(path, table);
    case FileDamage::IndexPage:
        return ZeroLeaf(path, index);
    }
    // Reached only for a value outside the enum's listed ones.
    return false;
}

QByteArray FileBytes(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return QFileInfo(file).isFile() && file.open(QIODevice::ReadOnly) ? file.readAll()
                                                                      : QByteArray();
}

ImmutableMark::~ImmutableMark()
{
    // Only a mark this object set is cleared, so a mark set elsewhere stays.
    if (m_set)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
}

bool ImmutableMark::Set()
{
    // Only an exit code of 0 counts as set.
    m_set = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_path}) == 0;
    return m_set;
}
