#include "MessageBoxRecorder.h"

MessageBoxRecorder::MessageBoxRecorder()
{
    MessageSink::Instance().SetRecorder(this);
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    MessageSink::Instance().SetRecorder(nullptr);
}

QMessageBox::StandardButton MessageBoxRecorder::Record(QMessageBox::Icon icon, const QString& title,
                                                       const QString& text,
                                                       QMessageBox::StandardButtons buttons)
{
    return Record(icon, title, text, buttons, MessageBoxLook());
}

QMessageBox::StandardButton MessageBoxRecorder::Record(QMessageBox::Icon, const QString& title,
                                                       const QString& text,
                                                       QMessageBox::StandardButtons buttons,
                                                       const MessageBoxLook& look)
{
    m_titles.append(title);
    m_texts.append(text);
    QStringList buttonTexts;
    for (int bit = 0; bit < 32; ++bit)
    {
        const auto button = QMessageBox::StandardButton(1u << bit);
        if (buttons.testFlag(button))
            buttonTexts.append(look.buttonTexts.value(button));
    }
    m_buttonTexts.append(buttonTexts);
    return m_answers.isEmpty() ? QMessageBox::Ok : m_answers.takeFirst();
}
