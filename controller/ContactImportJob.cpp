#include "ContactImportJob.h"

#include "CObjAddressBookDB.h"
#include "ContactFileImport.h"
#include "WorkerThread.h"

ContactImportJob::ContactImportJob(std::string bookPath, const QString& path, int groupId)
    : m_worker(std::make_unique<WorkerThread>(QStringLiteral("contact import")))
{
    const std::atomic<bool>* cancelled = m_worker->CancelFlag();
    // The rows taken so far reach the owner by queued calls, while the job
    // lives: its end waits for the work only up to the worker's deadline.
    const ContactFileImport::Progress tell = [this, cancelled, owner = m_worker->Link()](int rows)
    {
        owner.WhileOwned(
            [this, rows]
            {
                QMetaObject::invokeMethod(
                    this, [this, rows] { emit rowsRead(rows); }, Qt::QueuedConnection);
            });
        return !*cancelled;
    };
    auto report = std::make_shared<ContactImportReport>();
    m_worker->Run(
        [bookPath = std::move(bookPath), path, groupId, report, tell]
        {
            // A connection of this thread's own: the window's stays the
            // window's, and so does the file's mending.
            CObjAddressBookDB own(bookPath, CObjAddressBookDB::Access::Beside);
            *report = ContactFileImport::Import(own, path, groupId, tell);
        },
        [this, report] { emit finished(*report); });
}

ContactImportJob::~ContactImportJob()
{
    // The import is stopped (its transaction rolled back) before what it
    // reports to goes.
    m_worker->Cancel();
}

void ContactImportJob::Cancel()
{
    m_worker->Cancel();
}
