#include "MessageBoxRecorder.h"

MessageBoxRecorder::MessageBoxRecorder()
{
    MessageSink::Instance().SetRecorder(this);
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    MessageSink::Instance().SetRecorder(nullptr);
}

QMessageBox::StandardButton MessageBoxRecorder::Record(QMessageBox::Icon, const QString& title,
                                                       const QString& text,
                                                       QMessageBox::StandardButtons)
{
    m_titles.append(title);
    m_texts.append(text);
    return m_answers.isEmpty() ? QMessageBox::Ok : m_answers.takeFirst();
}
