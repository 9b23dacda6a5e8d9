#pragma once

#include "CInterfaceTask.h"
#include "FaxInfoTypes.h"

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <unordered_set>
#include <vector>

class CObjFaxInfoDB;
struct LINE_MSG_Fax_Info_Ack;

// Brings one server fax box (0 received, 1 sent, 2 marketing) into the
// user's fax-box store: asks for the box's sequence number, the ids changed
// since the local anchor, then each fax's information, pipelined. The
// anchor moves to the server's sequence only once every listed fax has been
// answered with success and committed to the store, so a fax whose answer
// was lost, or whose row could not be written, is asked for again by the
// next sync. A fax the server refuses is skipped (the rest still comes) and
// asked for again by the next syncs, up to kMaxRefusals times; after that it
// no longer holds the anchor. Within one server sequence the faxes already
// stored are not asked for again, also after a restart (the store keeps
// that progress with the rows), so interrupted syncs add up.
//
// A box's list is owed from the moment its task is made until one of its
// lists completes: whatever ends it first (a time-out before the list was
// even asked, a refusal, a cut, the connection lost) leaves it owed, and
// the session asks every owed list again once it is back. While the server
// sends the list in parts the task lets the queue pass, so the other boxes'
// lists go on beside a list that never ends.
class CobjtGetFaxList : public CInterfaceTask
{
public:
    // pool: 0 received, 1 sent, 2 marketing; anchor 0 fetches the whole box.
    CobjtGetFaxList(int32_t pool, uint32_t anchor);
    ~CobjtGetFaxList() override;

    uint32_t m_nSyncAnchor = 0; // 0: fetch the whole box
    int32_t m_nPoolType = 0;

    // Rows of one kind wait while a queue holds at most this many...
    static constexpr size_t kMaxQueuedRows = 100;
    // ...and until this many seconds after the first row of that kind.
    static constexpr int64_t kMaxQueueSeconds = 3000;
    // A fax refused this often no longer keeps the anchor back.
    static constexpr int kMaxRefusals = 3;
    // Ids one sync takes from the server's list (SetMaxListedIds); the rest
    // waits.
    static constexpr size_t kMaxListedIds = 1000000;
    // Partial answers to one list request: at most this many, over at most
    // this many seconds.
    static constexpr int kMaxListAnswers = 5000;
    static constexpr int64_t kMaxListSeconds = 600;

    // Forgets the program-wide progress count and the queue reference
    // times, as at program start.
    static void ResetRunState();
    // Tests shorten the list bound with this.
    static void SetMaxListedIds(size_t count);
    // The box's sync position as the fax-box store records it (the one
    // record of it); 0 when there is none or no store.
    static uint32_t StoredAnchor(CObjFaxInfoDB* db, int pool);
    // The boxes whose lists are owed: made, and not completed since (in
    // the queue, running, or ended for any reason before completing).
    static std::vector<int> OwedPools();
    // Where a box's next list starts: the start of the box when an owed
    // list was to fetch it whole, else its sync position in the store.
    static uint32_t AnchorToAskAgain(CObjFaxInfoDB* db, int pool);
    // A new session's account owes nothing of the one before.
    static void ForgetOwedLists();

    std::unique_ptr<CInterfaceTask> CloneForRetry() const override;
    // The list request may take kMaxListAnswers answers over kMaxListSeconds.
    InterimAnswerBudget GetInterimBudget() const override;
    // While the server sends the list in parts.
    bool LetsQueuePass() const override;

protected:
    void Process(int kind, void* data, int length) override;
    // Endless "more follows" to the list: the sync ends keeping its anchor.
    void OnAnswerLimit() override;

private:
    enum Step
    {
        STEP_LIST = 0,
        STEP_INFO = 3,
    };

    void SendServerSeq();
    void SendPoolList();
    void SendNextInfo();
    bool MayAskMore() const;
    void OnServerSeqAck(const void* data, int length);
    void OnPoolListAck(const void* data, int length);
    void OnInfoAck(const void* data, int length);
    void TakeListedId(uint32_t faxId);
    void NoteRefused(uint32_t faxId, int resultCode);
    void QueueRow(const LINE_MSG_Fax_Info_Ack& ack);
    void FinishIfComplete();
    template <class Msg> void FillRequest(Msg& msg, int callref);

    enum RowKinds
    {
        ROWS_RECV = 1,
        ROWS_SEND = 2,
        ROWS_MARKET = 4,
        ROWS_ALL = 7,
    };
    bool WriteRows(int kinds, bool moveAnchor);
    void NoteWritten(bool written);

    uint32_t m_nServerSeq = 0;
    std::list<uint32_t> m_listFaxId;
    // Faxes that syncs toward m_nServerSeq stored before this one (kept in
    // the store, so also across a restart): not asked for again.
    std::unordered_set<uint32_t> m_storedBefore;
    std::deque<FAX_INFO_RECV> m_listRecv;
    std::deque<FAX_INFO_SEND> m_listSend;
    std::deque<FAX_INFO_MARKET> m_listMarket;
    int32_t m_nStep = STEP_LIST;
    // The server said more of the list follows.
    bool m_bListGoesOn = false;
    uint8_t m_nLastCallRef = 0;
    bool m_bGotFax = false;
    // Fax ids asked for and not yet answered, by call reference: at most
    // kMaxInfosInFlight of them.
    static constexpr size_t kMaxInfosInFlight = 8;
    std::map<int, uint32_t> m_mapInFlight;
    // An answer that was not a success: the anchor must stay.
    bool m_bMissedFax = false;
    // Rows that did not reach the database: the anchor must stay.
    bool m_bWriteFailed = false;
    // A fax refused fewer than kMaxRefusals times: the anchor must stay.
    bool m_bRefusedForNow = false;
    // The list was longer than kMaxListedIds: the anchor must stay.
    bool m_bListCut = false;
    size_t m_nListed = 0;
};
