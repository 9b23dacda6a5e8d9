/*
 * Every open or save request runs through ResolveStart to pick its starting folder. It is then
 * answered by the installed answerer, or by a Qt dialog when there is none. The folder of the
 * chosen path is written to an INI settings file, which StartFolder reads on the next request. All
 * callers share the single instance from Instance, so the test answerer and the settings file set
 * on it apply to every dialog.
 */
#include "FileDialogs.h"

#include "FileDialogLook.h"
#include "PrivateFileMode.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace
{
const char kLastFolderKey[] = "lastFolder";

bool IsFolder(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}
} // namespace

QString FileDialogs::SettingsFile() const
{
    // A file set through SetSettingsFile takes precedence over the user's configuration folder.
    if (!m_settingsFile.isEmpty())
        return m_settingsFile;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Tessary/FileDialogs.conf");
}

QString FileDialogs::StartFolder() const
{
    // A remembered folder that has since been removed, or a missing key, falls through to the
    // documents folder and then to the home folder.
    const QString last =
        QSettings(SettingsFile(), QSettings::IniFormat).value(kLastFolderKey).toString();
    if (IsFolder(last))
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (IsFolder(documents))
        return documents;
    return QDir::homePath();
}

void FileDialogs::RememberFolder(const QString& path)
{
    if (path.isEmpty())
        return;
    // The folders a user works in are nobody else's business.
    if (!PrivateFileMode::PrepareSettings(SettingsFile()))
        return;
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    // absolutePath is the folder that holds the file, so "/a/b/c.png" stores "/a/b".
    settings.setValue(kLastFolderKey, QFileInfo(path).absolutePath());
}

QString FileDialogs::ResolveStart(const QString& dir) const
{
    if (dir.isEmpty())
        return StartFolder();
    // Any dir without a slash counts as a bare file name: "photo.png" becomes "<start
    // folder>/photo.png". A dir with a slash, even a relative one like "sub/x", is returned
    // unchanged.
    if (!dir.contains(QLatin1Char('/')))
        return QDir(StartFolder()).filePath(dir);
    return dir;
}

FileDialogs& FileDialogs::Instance()
{
    static FileDialogs dialogs;
    return dialogs;
}

QString FileDialogs::GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                     const QString& filter)
{
    const QString start = ResolveStart(dir);
    const QString path =
        m_pAnswerer
            ? m_pAnswerer->OpenFileName(caption, start, filter)
            : RunQtDialog(parent, caption, start, filter, QFileDialog::ExistingFile).value(0);
    RememberFolder(path);
    return path;
}

QStringList FileDialogs::GetOpenFileNames(QWidget* parent, const QString& caption,
                                          const QString& dir, const QString& filter)
{
    const QString start = ResolveStart(dir);
    const QStringList paths =
        m_pAnswerer ? m_pAnswerer->OpenFileNames(caption, start, filter)
                    : RunQtDialog(parent, caption, start, filter, QFileDialog::ExistingFiles);
    // Only the first of several chosen files sets the next start folder.
    if (!paths.isEmpty())
        RememberFolder(paths.constFirst());
    return paths;
}

QString FileDialogs::GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                     const QString& filter, const QString& defaultSuffix)
{
    const QString start = ResolveStart(dir);
    QString path;
    if (m_pAnswerer)
    {
        path = m_pAnswerer->SaveFileName(caption, start, filter);
    }
    else
    {
        // Qt's own dialog adds the suffix before it asks about overwriting, so
        // the question is about the file that will really be written.
        path = RunQtDialog(parent, caption, start, filter, QFileDialog::AnyFile, defaultSuffix)
                   .value(0);
    }
    RememberFolder(path);
    // The suffix is also applied to an answerer's path. A path that already got its suffix from
    // Qt's dialog is left as is, because it now has one.
    return WithDefaultSuffix(path, defaultSuffix);
}

QStringList FileDialogs::RunQtDialog(QWidget* parent, const QString& caption, const QString& start,
                                     const QString& filter, int fileMode, const QString& saveSuffix)
{
    QFileDialog dialog(parent, caption, start, filter);
    // fileMode arrives as an int and is cast back to QFileDialog::FileMode; only AnyFile switches
    // the dialog to saving.
    dialog.setFileMode(QFileDialog::FileMode(fileMode));
    if (fileMode == QFileDialog::AnyFile)
    {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(saveSuffix);
    }
    FileDialogLook::Apply(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return QStringList();
    return dialog.selectedFiles();
}

QString FileDialogs::WithDefaultSuffix(const QString& path, const QString& defaultSuffix)
{
    // A name with any suffix of its own is kept, so "/x/pic.jpg" stays as it is. Otherwise
    // "/x/pic" with "png" becomes "/x/pic.png", and "/x/pic." becomes "/x/pic.png" without a
    // doubled dot.
    if (path.isEmpty() || defaultSuffix.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    if (path.endsWith(QLatin1Char('.')))
        return path + defaultSuffix;
    return path + QLatin1Char('.') + defaultSuffix;
}
