#pragma once

#include "CInterfaceTask.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

// The operations the server carries out on faxes (m_nOpCode).
enum FaxOperateCode
{
    OP_PAUSE = 1,
    OP_CONTINUE = 2,
    OP_STOP = 3,
    OP_DELETE = 4,
};

// Asks the server to pause (1), continue (2), stop (3) or delete (4) faxes
// of one server pool, 100 ids per request, one request at a time. Nothing
// changes locally here: each answer is announced (XOperateFaxEvent) for
// those who act on it, and the new states come back through the state and
// list tasks. A refusal is shown to the user once per task.
class CobjtOperateFax : public CInterfaceTask
{
public:
    CobjtOperateFax();

    static constexpr size_t kIdsPerRequest = 100;

    int32_t m_nPoolType = 0;
    std::list<uint32_t> m_listFaxId;
    int32_t m_nOpCode = 0;

    // A deletion is done again after a reconnect, for the faxes the server
    // has not confirmed yet; the other operations are not.
    std::unique_ptr<CInterfaceTask> CloneForRetry() const override;

protected:
    void Process(int kind, void* data, int length) override;
    void OnTimeout() override;

private:
    void SendNextBatch();
    void OnOperateAck(const void* data, int length);

    std::vector<uint32_t> m_batch; // the ids of the request awaiting its answer
    bool m_bRefusalShown = false;
};
