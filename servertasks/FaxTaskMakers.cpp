/*
 * Gives the hub two makers that build fax tasks on the heap and return them as CInterfaceTask.
 */
#include "FaxTaskMakers.h"

#include "CobjtDownloadFax.h"
#include "CobjtSendFax.h"
#include "FaxInfoTypes.h"

void FillFaxTaskMakers(CObjMain::TaskMakers& makers)
{
    makers.downloadFax = [](int32_t faxId, int32_t boxKind) -> CInterfaceTask*
    {
        auto* task = new CobjtDownloadFax;
        task->m_nFaxId = uint32_t(faxId);
        task->m_nBoxKind = boxKind;
        return task;
    };
    makers.uploadModemFax = [](uint32_t faxSeqId) -> CInterfaceTask*
    {
        auto* task = new CobjtSendFax;
        // The upload task takes its fax from the received pool, by this sequence id.
        task->SetFaxSource(faxSeqId, POOL_RECV, 0, false, false);
        return task;
    };
}
