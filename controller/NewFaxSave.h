#pragma once

#include "FaxInfoTypes.h"
#include "STU_dlgCreateData.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class CObjMain;
class FaxImageMaker;
class QTemporaryDir;

// Stores a composed fax without holding up the windows: the attachments are
// converted on a worker thread into a private folder; the rows are stored
// on the GUI thread when the image is there (SendControl::StoreNewFax). The worker (FaxImageMaker)
// touches only its converter and its folder; what it comes to reaches this object by queued
// signals. Cancel stops the conversion and stores nothing. One object per save; it deletes itself
// after done().
class NewFaxSave : public QObject
{
    Q_OBJECT

public:
    // The rows go to the hub's fax-box store. pageTextPause is held until
    // they are stored: no fax page is read while this converts.
    NewFaxSave(CObjMain& hub, const STU_dlgCreateData& data, CLIB_LOCAL_BOX_TYPE box,
               std::shared_ptr<void> pageTextPause, QObject* parent = nullptr);
    ~NewFaxSave() override;

    void Start();
    void Cancel();
    // The record as stored (ids and timed send settled), once done.
    const STU_dlgCreateData& Data() const { return m_data; }

signals:
    // Document (from 1) of documents, its file name, the pages of the
    // documents already converted, and inside a long PDF the pages of it
    // printed and its pages (0: not known).
    void progress(int document, int documents, const QString& name, int pagesDone, int page,
                  int pages);
    // The stored rows; none with the reason (empty after Cancel).
    void done(const QList<uint>& ids, const QString& failure);

private:
    void Convert(const std::vector<std::string>& attachments);
    void Finish(const std::string& image, const QString& failure);

    CObjMain& m_hub;
    STU_dlgCreateData m_data;
    CLIB_LOCAL_BOX_TYPE m_box;
    bool m_bCancelled = false;
    std::shared_ptr<void> m_pageTextPause;
    std::unique_ptr<QTemporaryDir> m_work;
    FaxImageMaker* m_pWorker = nullptr; // a child: deleted (and waited for) with this
};
