#include "FileDialogs.h"

#include <QFileDialog>
#include <QFileInfo>

FileDialogs& FileDialogs::Instance()
{
    static FileDialogs dialogs;
    return dialogs;
}

QString FileDialogs::GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                     const QString& filter)
{
    if (m_pAnswerer)
        return m_pAnswerer->OpenFileName(caption, dir, filter);
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QStringList FileDialogs::GetOpenFileNames(QWidget* parent, const QString& caption,
                                          const QString& dir, const QString& filter)
{
    if (m_pAnswerer)
        return m_pAnswerer->OpenFileNames(caption, dir, filter);
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString FileDialogs::GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                     const QString& filter, const QString& defaultSuffix)
{
    QString path;
    if (m_pAnswerer)
    {
        path = m_pAnswerer->SaveFileName(caption, dir, filter);
    }
    else
    {
        // Qt's own dialog adds the suffix before it asks about overwriting, so
        // the question is about the file that will really be written.
        QFileDialog dialog(parent, caption, dir, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(defaultSuffix);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().constFirst();
    }
    return WithDefaultSuffix(path, defaultSuffix);
}

QString FileDialogs::WithDefaultSuffix(const QString& path, const QString& defaultSuffix)
{
    if (path.isEmpty() || defaultSuffix.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    if (path.endsWith(QLatin1Char('.')))
        return path + defaultSuffix;
    return path + QLatin1Char('.') + defaultSuffix;
}
