#pragma once

#include <QString>
#include <QStringList>

// The files the editor was started for or reopened from this list, newest
// first, at most kSize of them. Kept in the program folder's registry file
// under the editor's key, as values "File1" to "File4", so every start of
// the editor sees the same list.
class CRecentFileList
{
public:
    static constexpr int kSize = 4;

    // The list kept in the registry file at iniPath.
    explicit CRecentFileList(const QString& iniPath);

    const QStringList& Files() const { return m_files; }
    // Puts the file first (moving it up when it is listed already) and keeps it.
    void Add(const QString& path);
    void Remove(const QString& path);

private:
    void Save() const;

    QString m_iniPath;
    QStringList m_files;
};
