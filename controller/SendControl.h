#pragma once

#include "FaxInfoTypes.h"
#include "STU_dlgCreateData.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class CObjControl;
class CObjMain;
class NewFaxSave;
class XPutFaxContentEvent;

// The first row's image of a fax being saved: its path, and whether a
// conversion is still to write it there.
struct FirstFaxImage
{
    std::string path;
    bool needsConversion = false;
};

// Sending: composed faxes stored as outbox or draft rows with their image,
// the compose window opened on a stored fax, and every upload to the
// service queued here and followed until the sent box learns of it.
class SendControl : public QObject
{
    Q_OBJECT

public:
    // What an upload carries to the service.
    enum class Upload
    {
        Fax,         // a created fax to be sent; the service converts its
                     // attachments when it is set to
        Attachments, // a created fax's attachments only, for the service to
                     // convert; the row takes their stamp
        ModemFax,    // a fax the local modem received, for the service to keep
    };

    // Its uploads are queued with the hub, its faxes stored in the hub's store.
    SendControl(CObjMain& hub, CObjControl& control);

    // Whether the service converts the attachments of the faxes sent.
    static bool ServerConverts();
    // The numbers a created fax was stored with.
    QStringList CreatedNumbers(uint32_t createId) const;

    // The one place an upload is queued; false when the task pool refused it.
    bool QueueUpload(uint32_t localId, Upload what);
    // The created faxes' uploads; how many the task pool refused.
    int QueueFaxUploads(const QList<uint>& createIds);
    // The faxes waiting in the outbox, in the store's order.
    std::vector<FAX_INFO_CREATE> OutboxFaxes() const;
    // Once a run: the outbox faxes asked to be sent that a run before did
    // not see uploaded are queued again (not those kept to send later).
    void ResumeAskedUploads();
    // Outbox faxes whose attachments changed since their last upload send
    // them up for conversion; the others are not uploaded again.
    void QueueConversionUploads(const QList<uint>& createIds);

    // ---- composing
    // The compose window for the fax of that list id, as a double click on
    // its row opens it: a fax without its image is fetched first instead.
    void OpenStoredFax(uint listId);
    // The compose window with the fax of that list id as its attachment,
    // to be sent again to new recipients.
    void ForwardFax(uint listId);
    // Converts the outbox fax's attachments anew: the service does it when
    // it is set to, otherwise a worker here.
    void MakeOutboxImage(const FAX_INFO_CREATE& fax, bool attachmentsChanged);

    // ---- saving
    // A save of the composed record into that box, to be started by the
    // caller once it has connected to it; it deletes itself when done.
    NewFaxSave* SaveNewFax(const STU_dlgCreateData& d, CLIB_LOCAL_BOX_TYPE box);
    // The steps of a save whose conversion runs in a worker (NewFaxSave):
    // the image found without converting, or the target a conversion is
    // still to write (needsConversion);
    static FirstFaxImage FindFirstImg(CObjMain& hub, const STU_dlgCreateData& d,
                                      const FAX_INFO_CREATE& stuCreate);
    // Stores the record (one row per 32 numbers or per marketing target)
    // from an image made elsewhere (any path: each row gets its copy) or
    // with the conversion's failure, and returns the ids; none when nothing
    // was stored. The reason goes to *conversionError, or to a message box
    // when that is null.
    static QList<uint> StoreNewFax(CObjMain& hub, STU_dlgCreateData& d, CLIB_LOCAL_BOX_TYPE FaxType,
                                   uint32_t firstId, const std::string& image,
                                   const QString& failure, QString* conversionError);
    static FAX_INFO_CREATE NewFaxRow(const STU_dlgCreateData& d, CLIB_LOCAL_BOX_TYPE box,
                                     uint32_t id);
    static bool IsEditingDraft(const STU_dlgCreateData& d);
    static void DropOldTimedSend(STU_dlgCreateData& d);

    // ---- following the uploads
    void UploadProgressed(const XPutFaxContentEvent& upload);
    // Called for every ended task (type 0: all uploads ended together).
    void UploadTaskEnded(int taskType);

signals:
    // A short note for the fax list, as a tip beside it.
    void listTip(const QString& text);

private:
    void UpdateOutboxRow(uint32_t localId);
    void UploadUndecided(uint32_t createId, const QString& reason);
    void AskToSendAgain(uint32_t createId, const QString& what);
    void OpenComposeWindow(const STU_dlgCreateData& d);

    CObjMain& m_hub;
    CObjControl& m_control;
    bool m_bFaxUploaded = false;           // since the last sync after uploads
    bool m_bAskedUploadsResumed = false;   // this run's first login took them up
    std::shared_ptr<void> m_pageTextPause; // held while faxes are uploaded
};
