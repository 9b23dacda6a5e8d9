/*
 * Reads the whole source into memory and writes it through QSaveFile. On a read error or a short
 * write, cancelWriting discards the temporary file, and only commit replaces the target.
 */
#include "EditorFiles.h"

#include <QFile>
#include <QSaveFile>

bool EditorFiles::CopyFileReplacing(const QString& from, const QString& to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError || target.write(bytes) != bytes.size())
    {
        target.cancelWriting();
        return false;
    }
    return target.commit();
}
