#pragma once

#include "FileDialogs.h"

#include <QStringList>
#include <QTemporaryDir>

// Answers the file dialogs with paths queued beforehand (an empty path, or
// none queued, is a cancelled dialog) and keeps the captions, start
// folders and filters asked with. Installed while it lives, with a
// remembered folder of its own (none at first), never the user's.
class ScriptedFileDialogs : public IFileDialogAnswerer
{
public:
    ScriptedFileDialogs()
    {
        FileDialogs::Instance().SetAnswerer(this);
        FileDialogs::Instance().SetSettingsFile(m_settings.filePath(QStringLiteral("dialogs.conf")));
    }
    ~ScriptedFileDialogs() override
    {
        FileDialogs::Instance().SetAnswerer(nullptr);
        FileDialogs::Instance().SetSettingsFile(QString());
    }

    void AnswerNext(const QString& path) { m_answers.append(path); }

    QString OpenFileName(const QString& caption, const QString& dir, const QString& filter) override
    {
        return Answer(caption, dir, filter);
    }
    QString SaveFileName(const QString& caption, const QString& dir, const QString& filter) override
    {
        return Answer(caption, dir, filter);
    }

    QStringList Captions() const { return m_captions; }
    QStringList Filters() const { return m_filters; }
    QStringList Dirs() const { return m_dirs; }

private:
    QTemporaryDir m_settings;

    QString Answer(const QString& caption, const QString& dir, const QString& filter)
    {
        m_captions.append(caption);
        m_dirs.append(dir);
        m_filters.append(filter);
        return m_answers.isEmpty() ? QString() : m_answers.takeFirst();
    }

    QStringList m_answers;
    QStringList m_captions;
    QStringList m_filters;
    QStringList m_dirs;
};
