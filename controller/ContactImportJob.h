#pragma once

#include "ContactImportReport.h"

#include <QObject>
#include <QString>

#include <memory>
#include <string>

class WorkerThread;

// One contact file imported into a group of the personal book off the
// window's thread, through a connection of its own to the book's file. The
// rows read so far and the report reach the owner on its thread, while the
// job lives; deleting the job stops the import, which then leaves the book
// as it was. It starts at once; its signals come through the event loop, so
// connecting right after making it misses none.
class ContactImportJob : public QObject
{
    Q_OBJECT

public:
    // bookPath: the book's file (GBK).
    ContactImportJob(std::string bookPath, const QString& path, int groupId);
    ~ContactImportJob() override;

    // Stops the import; its report then says so.
    void Cancel();

signals:
    void rowsRead(int rows);
    // The job has ended: delete it later, never in the slot.
    void finished(const ContactImportReport& report);

private:
    std::unique_ptr<WorkerThread> m_worker;
};
