#pragma once

#include "MessageSink.h"

#include <QString>

// For the tests that run the real program: with TESSARY_MESSAGE_LOG set, the
// program's message boxes are not shown but appended to that file, one text
// a line, and answered with Ok, or with the button AnswerWith() chose when
// the box offers it.
class FileMessageRecorder : public IMessageRecorder
{
public:
    explicit FileMessageRecorder(const QString& path) : m_path(path) {}
    QMessageBox::StandardButton Record(QMessageBox::Icon icon, const QString& title,
                                       const QString& text,
                                       QMessageBox::StandardButtons buttons) override;
    static void InstallFromEnvironment();
    static void AnswerWith(QMessageBox::StandardButton button) { s_answer = button; }

private:
    QString m_path;
    static QMessageBox::StandardButton s_answer;
};
