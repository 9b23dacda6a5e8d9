#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Writes small zip archives for the tests, entry by entry, so that names the
// archiver must refuse ("../x", links) can be built too.
class ArchiveBuilder
{
public:
    ArchiveBuilder& AddFile(const QByteArray& name, const QByteArray& content);
    ArchiveBuilder& AddSymlink(const QByteArray& name, const QByteArray& target);
    bool Write(const QString& path) const;
    // The archive's bytes, as a server would send them; empty on failure.
    QByteArray Bytes() const;

private:
    struct Entry
    {
        QByteArray name;
        QByteArray content;
        QByteArray linkTarget;
    };
    QList<Entry> m_entries;
};
