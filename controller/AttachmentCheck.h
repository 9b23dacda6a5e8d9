#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

// Checks attachments fully as they are added, one worker thread per file:
// the file is opened as its conversion would open it and its pages counted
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
    // Checks under way.
    int Running() const { return m_threads.size(); }

signals:
    // pages: 0 when not counted; refusal: why the file cannot be sent,
    // empty when it can.
    void checked(const QString& path, int pages, const QString& refusal);

private:
    QList<QThread*> m_threads;
    std::shared_ptr<std::atomic<bool>> m_stop;
};
