// The send-state check (CobjtCheckFaxState) reading arbitrary state answers
// for sent, marketing and converting faxes that are in the store.

#include "CObjFaxInfoDB.h"
#include "CobjtCheckFaxState.h"
#include "TaskFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CObjFaxInfoDB& store = TaskFuzzHarness::Store();
    static const bool stored = [&store]
    {
        FAX_INFO_SEND sent;
        sent.fax_seq_id = 1;
        sent.numbers.push_back({1, 0, 0, "075500000001"});
        FAX_INFO_MARKET market;
        market.fax_seq_id = 2;
        FAX_INFO_CREATE created;
        created.fax_seq_id = 3;
        created.server_cov_seq = 3;
        return store.InsertSendPool(sent) && store.InsertMarketPool(market) &&
               store.InsertCreatePool(created);
    }();
    (void)stored;
    auto* task = new CobjtCheckFaxState;
    task->m_listFaxId = {1, 2, 3};
    task->m_listPoolType = {1, 2, 3};
    TaskFuzzHarness::Run(task, data, size);
    return 0;
}
