/*
 * Gives store tests a scratch user folder and a bare SQLite connection that reads and edits
 * database files directly. A RawDb opens its connection on construction and closes it on
 * destruction, so a scoped object ends its connection; Text and Int build on Column.
 * StaleIndexEntries chains three such connections to leave an index out of step with its table.
 */
#include "TempUserFolder.h"

#include "Constants.h"
#include "GbkCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <sqlite3.h>

TempUserFolder::TempUserFolder()
{
    // The Data subfolder is made up front, where FaxInfoDbPath puts the store.
    if (m_dir.isValid())
        QDir().mkpath(m_dir.path() + "/Data");
}

std::string TempUserFolder::Dir() const
{
    // GBK-encoded, with a trailing slash so file names can be appended.
    return GbkCodec::PathToGbk(m_dir.path() + QLatin1Char('/'));
}

QString TempUserFolder::FilePath(const QString& relative) const
{
    return m_dir.path() + QLatin1Char('/') + relative;
}

std::string TempUserFolder::FaxInfoDbPath() const
{
    // Unlike Dir, this path is UTF-8 from toStdString.
    return FilePath(QString::fromStdString(DIR_DATA + FILE_FAX_INFO_DB)).toStdString();
}

bool TempUserFolder::WriteFile(const QString& relative, const QByteArray& bytes) const
{
    const QString path = FilePath(relative);
    // Parent folders are made first so nested relative paths can be written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray TempUserFolder::ReadFile(const QString& relative) const
{
    QFile file(FilePath(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

RawDb::RawDb(const std::string& path)
{
    // A failed open can still leave a handle that needs closing; m_db is null afterwards.
    if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK)
    {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

RawDb::~RawDb()
{
    sqlite3_close(m_db);
}

bool RawDb::Exec(const std::string& sql)
{
    return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

QList<QByteArray> RawDb::Column(const std::string& sql)
{
    QList<QByteArray> values;
    sqlite3_stmt* stmt = nullptr;
    // Collects the first column of every row as text; a failed prepare gives an empty list, and
    // finalize accepts the null statement.
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK)
    {
        while (sqlite3_step(stmt) == SQLITE_ROW)
            values << QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                                 sqlite3_column_bytes(stmt, 0));
    }
    sqlite3_finalize(stmt);
    return values;
}

QByteArray RawDb::Text(const std::string& sql)
{
    const QList<QByteArray> values = Column(sql);
    // Empty when the query yields no row.
    return values.isEmpty() ? QByteArray() : values.first();
}

int RawDb::Int(const std::string& sql)
{
    // No row, or text that is no number, gives 0.
    return Text(sql).toInt();
}

bool StaleIndexEntries(const std::string& path)
{
    // The appended ' WHERE 0' is 8 characters, so show's length(sql)-8 cuts exactly it and
    // restores the index's SQL.
    const std::string hide = "UPDATE sqlite_master SET sql=sql||' WHERE 0' "
                             "WHERE name='idx_RecvPool_time_up';";
    const std::string show = "UPDATE sqlite_master SET sql=substr(sql,1,length(sql)-8) "
                             "WHERE name='idx_RecvPool_time_up';";
    {
        // Each step opens its own connection after the last one closed, so it reads the schema as
        // edited.
        RawDb raw(path);
        if (!raw.Exec("PRAGMA writable_schema=ON;") || !raw.Exec(hide))
            return false;
    }
    {
        // This connection takes the index for empty and leaves it as it is.
        RawDb raw(path);
        // Rows with fax_seq_id up to 40 move time_up by 7 while the index keeps the old values,
        // leaving stale entries once the index is shown again.
        if (!raw.Exec("UPDATE tb_RecvPool SET time_up=time_up+7 WHERE fax_seq_id<=40;"))
            return false;
    }
    RawDb raw(path);
    return raw.Exec("PRAGMA writable_schema=ON;") && raw.Exec(show);
}
