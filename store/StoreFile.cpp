#include "StoreFile.h"

#include "CSqliteConn.h"
#include "FileUtil.h"
#include "WriteLog.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace
{
QFileInfo InfoOf(const std::string& path)
{
    return QFileInfo(QString::fromStdString(NativePath(path)));
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}
} // namespace

StoreFile::StoreFile(CSqliteConn& conn, std::string path) : m_conn(conn), m_path(std::move(path)) {}

StoreFile::~StoreFile()
{
    m_conn.OnDamage(nullptr);
    m_conn.Close();
    if (m_markedInUse)
        StoreRescue::ClearInUse(m_path);
}

StoreDamage StoreFile::Open(Access access, const Schema& schema)
{
    StoreDamage damage;
    damage.path = m_path;
    const bool readOnly = access == Access::Read;
    const bool owner = access == Access::Own;
    const QFileInfo file = InfoOf(m_path);
    if (readOnly && !file.exists())
        return damage;
    const bool canMend = owner && CanBeReplaced();
    // Asked before this opening leaves its own mark.
    const bool inUse = StoreRescue::WasInUse(m_path);
    const bool endedUnclosed = owner && inUse;
    if (canMend)
        m_markedInUse = StoreRescue::MarkInUse(m_path);
    // Only a plain file is opened: a folder cannot be, and a pipe would
    // never answer. An empty file is a store that lost everything, unless an
    // opening still holds it or died before its first write (its mark is
    // there): that one is a store not made yet.
    damage.found = (file.exists() && !file.isFile()) ||
                   (file.isFile() && file.size() == 0 && !inUse);
    if (!damage.found)
    {
        if (!m_conn.Open(m_path, readOnly))
            return damage; // not the file's fault (no rights): the owner tells
        damage.found = !SchemaIsReadable() || StoreRescue::IsMarkedForRescue(m_path) ||
                       (endedUnclosed && !StoreRescue::IsSound(m_conn.Handle()));
    }
    if (damage.found && canMend)
        Rescue(schema, &damage);
    else if (damage.found)
    {
        // Left as it is: what can be read is shown; a file that is no
        // database is not even kept open.
        WriteLog(2, "The store %s is damaged and cannot be written: left as it is", m_path.c_str());
        if (m_conn.IsOpen() && !SchemaIsReadable())
            m_conn.Close();
    }
    else if (!readOnly)
    {
        if (owner && file.exists() && file.size() == 0)
            WriteLog(1, "The store %s was left empty by an opening that ended before its first "
                        "write: its tables are made in it",
                     m_path.c_str());
        schema.makeTables();
    }
    WatchForDamage();
    return damage;
}

bool StoreFile::SchemaIsReadable()
{
    if (m_conn.ExecBatch("SELECT count(*) FROM sqlite_master;"))
        return true;
    // Any other failure here (a lock held for a moment) is not the file's.
    return !StoreRescue::IsDamage(m_conn.Handle(), sqlite3_extended_errcode(m_conn.Handle()));
}

bool StoreFile::CanBeReplaced() const
{
    return IsPlaceWritable(m_path) && IsPlaceWritable(FolderOf(m_path));
}

void StoreFile::Rescue(const Schema& schema, StoreDamage* damage)
{
    m_conn.Close();
    damage->setAside = StoreRescue::SetAside(m_path);
    if (damage->setAside.empty())
    {
        WriteLog(2, "The damaged store %s cannot be set aside: left as it is", m_path.c_str());
        if (InfoOf(m_path).isFile() && m_conn.Open(m_path, true) && !SchemaIsReadable())
            m_conn.Close();
        return;
    }
    if (!m_conn.Open(m_path))
        return;
    schema.makeTables();
    damage->rowsKept = StoreRescue::CopyReadableRows(damage->setAside, m_conn.Handle(),
                                                     schema.tables, &damage->rowsLost);
    StoreRescue::ClearRescueMark(m_path);
}

void StoreFile::SetDamageListener(std::function<void()> listener)
{
    std::lock_guard<std::mutex> lock(m_listenerMutex);
    m_listener = std::move(listener);
}

void StoreFile::WatchForDamage()
{
    if (!m_conn.IsOpen())
        return;
    m_conn.OnDamage(
        [this]
        {
            const bool marked = StoreRescue::MarkForRescue(m_path);
            WriteLog(2, "The store %s is damaged (a statement met it); %s", m_path.c_str(),
                     marked ? "it is mended at its next opening"
                            : "it cannot be marked to be mended");
            std::function<void()> listener;
            {
                std::lock_guard<std::mutex> lock(m_listenerMutex);
                listener = m_listener;
            }
            if (listener)
                listener();
        });
}
