/*
 * Gives a test its own temporary program folder and, while the object lives, points the app-dir
 * override at it in GBK form; the destructor resets the override.
 */
#include "TempProgramFolder.h"

#include "AppDir.h"
#include "GbkCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TempProgramFolder::TempProgramFolder()
{
    // When the temporary folder could not be made, no override is set at all.
    if (m_dir.isValid())
        SetAppDirOverride(AppDir());
}

TempProgramFolder::~TempProgramFolder()
{
    SetAppDirOverride(std::string());
}

QString TempProgramFolder::Path() const
{
    return m_dir.path() + QLatin1Char('/');
}

std::string TempProgramFolder::AppDir() const
{
    return GbkCodec::PathToGbk(Path());
}

bool TempProgramFolder::WriteFile(const QString& relative, const QByteArray& bytes) const
{
    const QString path = FilePath(relative);
    // Parent folders are made first; if that fails, the open below fails and the result is false.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(bytes) == bytes.size();
}

QByteArray TempProgramFolder::ReadFile(const QString& relative) const
{
    QFile file(FilePath(relative));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}
