#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// What a test puts in place of the file dialogs: it answers with the paths
// chosen beforehand (an empty path is a cancelled dialog).
class IFileDialogAnswerer
{
public:
    virtual ~IFileDialogAnswerer() = default;
    virtual QString OpenFileName(const QString& caption, const QString& dir,
                                 const QString& filter) = 0;
    virtual QString SaveFileName(const QString& caption, const QString& dir,
                                 const QString& filter) = 0;
    // Several files at once; an answerer that picks one file at a time
    // answers with that one.
    virtual QStringList OpenFileNames(const QString& caption, const QString& dir,
                                      const QString& filter)
    {
        const QString path = OpenFileName(caption, dir, filter);
        return path.isEmpty() ? QStringList() : QStringList{path};
    }
};

// The one way the programs ask the user for a file to open or to save.
//
// A dialog starts in the folder of the file last chosen in any of them
// (kept in the user's settings, "$XDG_CONFIG_HOME/Tessary/FileDialogs.conf"),
// else in the documents folder, else in the home folder: always a folder
// that exists, so no dialog starts with a folder's name typed as the file
// name. `dir` may be empty (that folder), a bare file name to propose in
// it, or a full path the caller insists on.
class FileDialogs
{
public:
    static FileDialogs& Instance();

    // Where the next dialog starts.
    QString StartFolder() const;
    // The folder of path becomes the next start folder.
    void RememberFolder(const QString& path);
    // dir as the dialogs take it (see above).
    QString ResolveStart(const QString& dir) const;
    // Another settings file (tests); empty: the user's.
    void SetSettingsFile(const QString& path) { m_settingsFile = path; }

    // An empty result means the user cancelled.
    QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                            const QString& filter);

    // Empty when the user cancelled.
    QStringList GetOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter);

    // A name given without a suffix gets `defaultSuffix` (without the dot),
    // so that the file is written in the format the filter offers. Qt's own
    // dialog on Linux leaves the name as typed.
    QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                            const QString& filter, const QString& defaultSuffix = QString());

    static QString WithDefaultSuffix(const QString& path, const QString& defaultSuffix);

    // Null restores the real dialogs.
    void SetAnswerer(IFileDialogAnswerer* answerer) { m_pAnswerer = answerer; }

private:
    QString SettingsFile() const;
    // The dialog of the file mode (a QFileDialog::FileMode; AnyFile saves),
    // with the look of the programs' windows; the chosen paths, none when
    // cancelled.
    static QStringList RunQtDialog(QWidget* parent, const QString& caption, const QString& start,
                                   const QString& filter, int fileMode,
                                   const QString& saveSuffix = QString());

    IFileDialogAnswerer* m_pAnswerer = nullptr;
    QString m_settingsFile;
};
