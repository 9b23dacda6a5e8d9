#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Zeroes the last page of an SQLite database file, as a disk fault would:
// the file still opens, and what lies in that page cannot be read. False
// when the file is no database of a few pages.
inline bool ZeroLastPage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray head = file.read(100);
    if (head.size() < 100)
        return false;
    // The page size, big-endian at offset 16 of the file's header.
    const int pageSize = (uchar(head[16]) << 8) | uchar(head[17]);
    if (pageSize < 512 || file.size() < 3 * pageSize || !file.seek(file.size() - pageSize))
        return false;
    return file.write(QByteArray(pageSize, '\0')) == pageSize;
}
