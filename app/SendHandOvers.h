#pragma once

#include <QMap>
#include <QPair>
#include <QString>

// Which command-line request each stored fax belongs to, from its storing
// to the fax it became in the sent box. A created fax's id is free again
// once the fax is handed over (uploaded, or moved into the sent box by the
// modem), and the next fax stored takes it: a request is therefore keyed by
// its own ticket and follows its fax by the id it was handed over under
// (the server's, or the modem's sent-box id), never by the created id.
class SendHandOvers
{
public:
    struct Fate
    {
        enum class Kind
        {
            Waiting, // stored, not handed over yet
            HandedOver,
            Refused, // the service refused it at its upload
        };
        Kind kind = Kind::Waiting;
        uint sentId = 0; // HandedOver: the fax's id in the sent box
        QString reason;  // Refused: why
    };

    // ticket stored the created faxes createdIds: hand-overs under those ids
    // are its own from now on.
    void Stored(int ticket, const QList<uint>& createdIds);
    // The created fax createdId went to the sent box as sentId.
    void HandedOver(uint createdId, uint sentId);
    void Refused(uint createdId, const QString& reason);

    // What became of ticket's created fax createdId.
    Fate FateOf(int ticket, uint createdId) const;

private:
    void Settle(uint createdId, const Fate& fate);

    QMap<uint, int> m_owner; // created id -> its ticket, until handed over or refused
    QMap<QPair<int, uint>, Fate> m_fates;
};
