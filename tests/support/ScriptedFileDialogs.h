#pragma once

#include "FileDialogs.h"

#include <QStringList>

// Answers the file dialogs with paths queued beforehand (an empty path, or
// none queued, is a cancelled dialog) and keeps the captions, start
// folders and filters asked with. Installed while it lives.
class ScriptedFileDialogs : public IFileDialogAnswerer
{
public:
    ScriptedFileDialogs() { FileDialogs::Instance().SetAnswerer(this); }
    ~ScriptedFileDialogs() override { FileDialogs::Instance().SetAnswerer(nullptr); }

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
