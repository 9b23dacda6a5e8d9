#pragma once

#include "MessageSink.h"

#include <QList>
#include <QStringList>

// Keeps every message box text instead of showing it and answers with the
// buttons set beforehand (Ok when none is queued). Installed while it lives.
class MessageBoxRecorder : public IMessageRecorder
{
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder() override;

    QMessageBox::StandardButton Record(QMessageBox::Icon icon, const QString& title,
                                       const QString& text,
                                       QMessageBox::StandardButtons buttons) override;
    QMessageBox::StandardButton Record(QMessageBox::Icon icon, const QString& title,
                                       const QString& text, QMessageBox::StandardButtons buttons,
                                       const MessageBoxLook& look) override;

    void SetNextAnswer(QMessageBox::StandardButton answer) { m_answers.append(answer); }
    QStringList Texts() const { return m_texts; }
    QStringList Titles() const { return m_titles; }
    // The texts of the buttons of each box, in button order ("确定" style
    // texts where a box keeps Qt's own: empty).
    QList<QStringList> ButtonTexts() const { return m_buttonTexts; }
    void Clear()
    {
        m_texts.clear();
        m_titles.clear();
        m_buttonTexts.clear();
    }

private:
    QStringList m_texts;
    QStringList m_titles;
    QList<QStringList> m_buttonTexts;
    QList<QMessageBox::StandardButton> m_answers;
};
