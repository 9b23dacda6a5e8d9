#pragma once

#include "FileDialogs.h"

#include <QStringList>

// Answers the file dialogs with paths queued beforehand (an empty path, or
// none queued, is a cancelled dialog) and keeps the captions and filters
// asked with. Installed while it lives.
class ScriptedFileDialogs : public IFileDialogAnswerer
{
public:
    ScriptedFileDialogs() { FileDialogs::Instance().SetAnswerer(this); }
    ~ScriptedFileDialogs() override { FileDialogs::Instance().SetAnswerer(nullptr); }

    void AnswerNext(const QString& path) { m_answers.append(path); }

    QString OpenFileName(const QString& caption, const QString&, const QString& filter) override
    {
        return Answer(caption, filter);
    }
    QString SaveFileName(const QString& caption, const QString&, const QString& filter) override
    {
        return Answer(caption, filter);
    }

    QStringList Captions() const { return m_captions; }
    QStringList Filters() const { return m_filters; }

private:
    QString Answer(const QString& caption, const QString& filter)
    {
        m_captions.append(caption);
        m_filters.append(filter);
        return m_answers.isEmpty() ? QString() : m_answers.takeFirst();
    }

    QStringList m_answers;
    QStringList m_captions;
    QStringList m_filters;
};
