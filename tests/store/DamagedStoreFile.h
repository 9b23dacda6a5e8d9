#pragma once

#include <QMetaType>
#include <QString>

#include <string>

// The damage a store's file meets, made on a closed store as a disk, a
// crash or another program would leave it.
enum class FileDamage
{
    Truncated,   // cut to half its length
    RandomBytes, // written over with bytes that are no database, same length
    ZeroLength,  // emptied
    Folder,      // a folder where the file was
    TablePage,   // a page of a table's rows zeroed
    IndexPage,   // a page of an index zeroed
};
Q_DECLARE_METATYPE(FileDamage)

// Damages the database at path (its write-ahead log folded in first). The
// zeroed page is a leaf of the table or index named (a middle one of
// several). False when the damage could not be made.
bool DamageStoreFile(const std::string& path, FileDamage damage, const std::string& table = {},
                     const std::string& index = {});

// The bytes of the file; empty for a folder or a missing file.
QByteArray FileBytes(const std::string& path);

// The immutable mark (chattr +i) on a file for the scope of this object:
// not even root can write it, rename it or remove it. Set() is false where
// the mark cannot be set (not root, or a file system without it).
class ImmutableMark
{
public:
    explicit ImmutableMark(QString path) : m_path(std::move(path)) {}
    ~ImmutableMark();
    ImmutableMark(const ImmutableMark&) = delete;
    ImmutableMark& operator=(const ImmutableMark&) = delete;
    bool Set();

private:
    QString m_path;
    bool m_set = false;
};
