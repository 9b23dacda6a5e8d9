#pragma once

#include "WorkerThread.h"

#include <QObject>
#include <QString>

// Checks attachments fully as they are added, one file after another on a
// worker thread (a folder of files dropped at once does not start a
// Ghostscript or LibreOffice for each side by side): the file is opened as its conversion would open it and its pages counted
// (CRenderlo::InspectDoc), so a damaged PDF or picture is known at once,
// not at 发送. Results come back on the owner's thread as checked(); a
// check still running when the object goes is stopped and waited for.
class AttachmentCheck : public QObject
{
    Q_OBJECT
public:
    explicit AttachmentCheck(QObject* parent = nullptr);

    void Check(const QString& path);
    // Checks under way or waiting.
    int Running() const { return m_worker.Pending(); }

signals:
    // pages: 0 when not counted; refusal: why the file cannot be sent,
    // empty when it can.
    void checked(const QString& path, int pages, const QString& refusal);

private:
    WorkerThread m_worker{QStringLiteral("AttachmentCheck")};
};
