/*
 * Appends each message box's text as a UTF-8 line to a file and answers it with the chosen button,
 * or Ok when the box lacks that button; it is installed into the message sink only when the
 * environment names a file.
 */
#include "FileMessageRecorder.h"

#include <QFile>

QMessageBox::StandardButton FileMessageRecorder::s_answer = QMessageBox::Ok;

QMessageBox::StandardButton FileMessageRecorder::Record(QMessageBox::Icon, const QString&,
                                                        const QString& text,
                                                        QMessageBox::StandardButtons buttons)
{
    QFile file(m_path);
    if (file.open(QIODevice::Append))
        file.write(text.toUtf8() + '\n');
    return buttons.testFlag(s_answer) ? s_answer : QMessageBox::Ok;
}

void FileMessageRecorder::InstallFromEnvironment()
{
    const QString path = qEnvironmentVariable("TESSARY_MESSAGE_LOG");
    if (path.isEmpty())
        return;
    // Static, so the sink keeps a valid address for the program's life.
    static FileMessageRecorder recorder(path);
    MessageSink::Instance().SetRecorder(&recorder);
}
