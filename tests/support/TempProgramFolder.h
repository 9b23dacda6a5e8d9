#pragma once

#include <QString>
#include <QTemporaryDir>
#include <string>

// A fresh program folder for one test: GetAppDir() points at it while the
// object lives, and it is removed afterwards.
class TempProgramFolder
{
public:
    TempProgramFolder();
    ~TempProgramFolder();

    bool IsValid() const { return m_dir.isValid(); }
    QString Path() const;          // with a trailing '/'
    std::string AppDir() const;    // the same, as GetAppDir() returns it
    QString FilePath(const QString& relative) const { return Path() + relative; }

    // Writes a file below the folder, making its parent folders.
    bool WriteFile(const QString& relative, const QByteArray& bytes) const;
    QByteArray ReadFile(const QString& relative) const;

private:
    QTemporaryDir m_dir;
};
