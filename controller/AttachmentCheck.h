#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class QThread;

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
    ~AttachmentCheck() override;

    void Check(const QString& path);
    // Checks under way or waiting.
    int Running() const { return m_pending.size() + (m_pThread != nullptr ? 1 : 0); }

signals:
    // pages: 0 when not counted; refusal: why the file cannot be sent,
    // empty when it can.
    void checked(const QString& path, int pages, const QString& refusal);

private:
    void StartNext();

    QStringList m_pending;
    QThread* m_pThread = nullptr;
    std::shared_ptr<std::atomic<bool>> m_stop;
};
