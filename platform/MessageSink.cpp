/*
 * Routes every message box of the windows through one shared instance. When a recorder is set,
 * Show hands it the icon, title, text and buttons and returns its answer instead of opening a
 * window. Otherwise a modal QMessageBox is run. Information, Warning and Question differ only in
 * the icon they pass.
 */
#include "MessageSink.h"

MessageSink& MessageSink::Instance()
{
    static MessageSink sink;
    return sink;
}

QMessageBox::StandardButton MessageSink::Show(QWidget* parent, QMessageBox::Icon icon,
                                              const QString& title, const QString& text,
                                              QMessageBox::StandardButtons buttons)
{
    if (m_pRecorder)
        return m_pRecorder->Record(icon, title, text, buttons);
    QMessageBox box(icon, title, text, buttons, parent);
    // exec returns the value of the clicked button, cast back to the standard button type.
    return QMessageBox::StandardButton(box.exec());
}

QMessageBox::StandardButton MessageSink::Information(QWidget* parent, const QString& title,
                                                     const QString& text)
{
    return Show(parent, QMessageBox::Information, title, text);
}

QMessageBox::StandardButton MessageSink::Warning(QWidget* parent, const QString& title,
                                                 const QString& text)
{
    return Show(parent, QMessageBox::Warning, title, text);
}

QMessageBox::StandardButton MessageSink::Question(QWidget* parent, const QString& title,
                                                  const QString& text,
                                                  QMessageBox::StandardButtons buttons)
{
    return Show(parent, QMessageBox::Question, title, text, buttons);
}
