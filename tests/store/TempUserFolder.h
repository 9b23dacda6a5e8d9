#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <string>

struct sqlite3;

// A user folder for one test, with its "Data/" folder, removed afterwards.
class TempUserFolder
{
public:
    TempUserFolder();

    bool IsValid() const { return m_dir.isValid(); }
    // The folder as the stores take it: a GBK byte string ending with '/'.
    std::string Dir() const;
    QString FilePath(const QString& relative) const;
    std::string FaxInfoDbPath() const;

    bool WriteFile(const QString& relative, const QByteArray& bytes) const;
    QByteArray ReadFile(const QString& relative) const;

private:
    QTemporaryDir m_dir;
};

// A second, plain connection to a database file, for building old schemas
// and looking at what the store wrote.
class RawDb
{
public:
    explicit RawDb(const std::string& path);
    ~RawDb();
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    bool Exec(const std::string& sql);
    // Column 0 of each row, as bytes.
    QList<QByteArray> Column(const std::string& sql);
    QByteArray Text(const std::string& sql);
    int Int(const std::string& sql);

private:
    sqlite3* m_db = nullptr;
};

// Leaves an index of the received pool with entries that no longer match
// the rows of its first 40 faxes, as a write that reached the table but not
// the index would: the pages are all sound, only the full check compares
// index and table.
bool StaleIndexEntries(const std::string& path);
