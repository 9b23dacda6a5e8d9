#pragma once

#include "FaxInfoTypes.h"

#include <QObject>
#include <QString>

class CObjControl;
class CObjMain;
class XDownFaxContentEvent;

// Receiving: the boxes kept in step with the server, fax images fetched on
// demand and after state answers, the faxes the local modem received handed
// to the service, and the server's conversions of outbox faxes followed.
class ReceiveControl : public QObject
{
    Q_OBJECT

public:
    // Its syncs and downloads are queued with the hub, whose store they fill.
    ReceiveControl(CObjMain& hub, CObjControl& control);

    // One sync of the received, sent and (with the marketing right)
    // marketing boxes at a time; againGetList fetches every box whole.
    void Ctl_RecvFax(bool AgainGetList);
    // Every box whose list is owed (CobjtGetFaxList::OwedPools) is asked
    // again at once, unless its list is in the queue already.
    void AskOwedListsAgain();
    // What the status bar says of a box's list the server never ended.
    static QString CutListText(int pool);
    // The same for every box whose list is owed and no longer in the queue,
    // after "; "; empty when there is none.
    QString UnfinishedListsText() const;
    void Ctl_RecvFax();
    void Time_FaxListUpdate();
    void DownloadFax(uint listId);
    void DownFaxContentEvent(const XDownFaxContentEvent& download);
    void AutoDownloadFaxImage();
    // One modem fax the server does not hold yet per tick.
    void Time_UpRecvPool();

    // What the user asked of a fax whose image is still on the server. It is
    // done once the download lands (and said meanwhile), not left to a second
    // try; a newer request takes its place, and after a minute it lapses.
    enum class ImageUse
    {
        Forward,
        SaveAs,
        View,
        Open,
    };
    void UseImageOnceFetched(uint listId, ImageUse use);
    void RunAwaitedImageUse();

    // ---- the server's conversions of outbox faxes
    void checkCovState();
    void DownOrCreateImage();
    void RefreshConvertingRow(int covSeq);
    bool downCovFaxContent(uint localSeq, FAX_INFO_CREATE stuCreate);
    bool downCovFaxContent(uint localSeq);
    bool isUserCovPool(uint localSeq, FAX_INFO_CREATE stuCreate);
    bool isUserCovPool(uint localSeq);

signals:
    // A short note for the fax list, as a tip beside it.
    void listTip(const QString& text);

private:
    // A list of the box is in the task queue (waiting or running).
    bool IsListQueued(int pool) const;
    // An upload of this modem fax waits in the task queue (or runs).
    bool IsModemUploadQueued(uint32_t faxId) const;

    CObjMain& m_hub;
    CObjControl& m_control;
    // The fax whose download a user's request waits for (0: none).
    uint m_nAwaitedImage = 0;
    ImageUse m_eAwaitedUse = ImageUse::View;
    qint64 m_nAwaitedSinceMs = 0;
};
