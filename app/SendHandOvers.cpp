/*
 * Maps each created fax id to the ticket that stored it until a hand-over or refusal settles its
 * fate, which is then kept under ticket and id.
 */
#include "SendHandOvers.h"

void SendHandOvers::Stored(int ticket, const QList<uint>& createdIds)
{
    for (uint id : createdIds)
    {
        m_owner.insert(id, ticket);
        m_fates.insert({ticket, id}, Fate());
    }
}

void SendHandOvers::HandedOver(uint createdId, uint sentId)
{
    Fate fate;
    fate.kind = Fate::Kind::HandedOver;
    fate.sentId = sentId;
    Settle(createdId, fate);
}

void SendHandOvers::Refused(uint createdId, const QString& reason)
{
    Fate fate;
    fate.kind = Fate::Kind::Refused;
    fate.reason = reason;
    Settle(createdId, fate);
}

// A hand-over of a fax no request stored (one sent from the compose window)
// is none of ours.
void SendHandOvers::Settle(uint createdId, const Fate& fate)
{
    const auto owner = m_owner.find(createdId);
    if (owner == m_owner.end())
        return;
    m_fates.insert({owner.value(), createdId}, fate);
    // Erased so that a later fax reusing this created id is not settled into this ticket.
    m_owner.erase(owner);
}

SendHandOvers::Fate SendHandOvers::FateOf(int ticket, uint createdId) const
{
    // An unknown pair gives a default Fate, which is Waiting.
    return m_fates.value({ticket, createdId});
}
