#pragma once

#include <QFile>
#include <QString>
#include <string>

// A path as the file system and the tools started on it take it: the bytes
// of its name in the local file-name encoding (UTF-8 here).
inline std::string NativeFsPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}
