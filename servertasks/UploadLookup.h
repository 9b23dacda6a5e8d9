#pragma once

#include "PieceOutbox.h"
#include "UploadMatch.h"

#include <cstdint>
#include <deque>
#include <set>
#include <string>

// Looks for an upload the server may have kept before its answer was lost
// (the client killed, the line cut), before the fax goes again: among the
// server's faxes of its box (sent, marketing or received) stored here that
// came after the upload began (a list sync may have brought it), and among
// those the server lists as changed in the box since this store last
// brought the box up to date, each asked for in turn. Sends through the
// host of the task that owns it, on call references of that task.
class UploadLookup
{
public:
    struct Verdict
    {
        enum Kind
        {
            Pending,   // still asking
            Found,     // one fax is the upload: serverId
            NotFound,  // none is: the fax goes again
            Undecided, // the server's box could not be read, or more than one
                       // fax is the upload: reason (GBK)
        };
        Kind kind = Pending;
        uint32_t serverId = 0;
        std::string reason;
    };

    // The most faxes a lookup asks the server about; more leave it
    // undecided.
    static constexpr size_t kMaxAsked = 2000;

    UploadLookup(ITaskHost& host, const UploadMatch::Facts& sought, int taskType, uint16_t taskUid);
    ~UploadLookup();
    UploadLookup(const UploadLookup&) = delete;
    UploadLookup& operator=(const UploadLookup&) = delete;

    Verdict Start();
    // An answer routed to the owning task.
    Verdict OnAnswer(const void* data, int length);
    // The connection has room again: a request it refused goes now.
    void SendKept() { m_outbox.SendKept(m_host); }

private:
    Verdict OnListAnswer(const void* data, int length);
    Verdict OnInfoAnswer(const void* data, int length);
    Verdict AskNext();
    Verdict Decide() const;
    static Verdict Undecided(const char* reason);
    const char* ForBox(const char* sentBox, const char* receivedBox) const;
    bool TakeCallRef();
    void FreeCallRef();

    ITaskHost& m_host;
    UploadMatch::Facts m_sought;
    int m_nTaskType;
    uint16_t m_nTaskUid;
    int m_nCallRef = 0;
    std::set<uint32_t> m_found;   // the faxes that are the upload
    std::deque<uint32_t> m_toAsk; // listed by the server, not asked yet
    size_t m_nListed = 0;
    bool m_bListing = true;
    PieceOutbox m_outbox;
};
