#pragma once

#include "CInterfaceTask.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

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

protected:
    void Process(int kind, void* data, int length) override;

private:
    void SendNextBatch();
    void OnOperateAck(const void* data, int length);

    std::vector<uint32_t> m_batch; // the ids of the request awaiting its answer
    bool m_bRefusalShown = false;
};
