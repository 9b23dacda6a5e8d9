/*
 * Keeps a most-recent-first list of absolute file paths, at most kSize long, in the values File1
 * onward under one key of the given settings file. The constructor reads it back, skipping empty
 * and repeated entries; Add and Remove rewrite every slot.
 */
#include "CRecentFileList.h"

#include "Registry.h"

#include <QFileInfo>

namespace
{
const QString kKey =
    QStringLiteral("Software\\应用程序向导生成的本地应用程序\\Pictavo\\Recent File List");

QString ValueName(int index)
{
    // Index 0 gives "File1".
    return QStringLiteral("File%1").arg(index + 1);
}
} // namespace

CRecentFileList::CRecentFileList(const QString& iniPath) : m_iniPath(iniPath)
{
    const Registry registry(m_iniPath);
    for (int i = 0; i < kSize; ++i)
    {
        const QString file = registry.Value(REG_ROOT_CURRENT_USER, kKey, ValueName(i));
        if (!file.isEmpty() && !m_files.contains(file))
            m_files.append(file);
    }
}

void CRecentFileList::Add(const QString& path)
{
    const QString file = QFileInfo(path).absoluteFilePath();
    // A path already listed moves to the front instead of appearing twice.
    m_files.removeAll(file);
    m_files.prepend(file);
    while (m_files.size() > kSize)
        m_files.removeLast();
    Save();
}

void CRecentFileList::Remove(const QString& path)
{
    if (m_files.removeAll(QFileInfo(path).absoluteFilePath()) > 0)
        Save();
}

void CRecentFileList::Save() const
{
    Registry registry(m_iniPath);
    for (int i = 0; i < kSize; ++i)
        registry.SetValue(REG_ROOT_CURRENT_USER, kKey, ValueName(i),
                          i < m_files.size() ? m_files[i] : QString());
}
