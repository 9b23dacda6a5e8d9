#pragma once

#include <QString>

// Makes a folder refuse new entries, renames and removals even for root (the
// immutable attribute of the file system), for as long as the object lives.
// Plain permission bits do not stop root, and tests run as root here.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString& path);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // False when the file system or the process cannot set the attribute.
    bool IsActive() const { return m_active; }

private:
    bool SetImmutable(bool on);

    QString m_path;
    bool m_active = false;
};
