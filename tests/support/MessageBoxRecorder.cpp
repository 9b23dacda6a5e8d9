/*
 * Captures message boxes instead of showing them: construction installs this recorder in the
 * MessageSink singleton and destruction removes it, so only boxes raised while it lives are kept.
 * The four-argument Record forwards with a default MessageBoxLook to the five-argument one, which
 * stores the title, text and button texts and then takes the next queued answer.
 */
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
    // Only bits that are set are made buttons: not every bit is a value of
    // the enumeration.
    for (int bit = 0; bit < 32; ++bit)
    {
        // Bits are tested from the lowest up, so the texts follow ascending flag value; a flag the
        // look holds no text for adds an empty string.
        const uint flag = 1u << bit;
        if ((uint(buttons) & flag) != 0)
            buttonTexts.append(look.buttonTexts.value(QMessageBox::StandardButton(flag)));
    }
    m_buttonTexts.append(buttonTexts);
    return m_answers.isEmpty() ? QMessageBox::Ok : m_answers.takeFirst();
}
