// The image download (CobjtDownloadFax) reading arbitrary content answers:
// pieces for other faxes, past the declared size, out of order, refused,
// and images that are no TIFF.

#include "CObjFaxInfoDB.h"
#include "CobjtDownloadFax.h"
#include "GbkCodec.h"
#include "TaskFuzzHarness.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    CObjFaxInfoDB& store = TaskFuzzHarness::Store();
    static const bool declared = [&store]
    {
        FAX_INFO_RECV row; // a received fax that declares 600 bytes
        row.fax_seq_id = 1;
        row.fax_size = 600;
        return store.InsertRecvPool(row);
    }();
    (void)declared;
    auto* task = new CobjtDownloadFax;
    task->m_nFaxId = 1 + data[0] % 2;
    task->m_nBoxKind = (data[0] >> 1) % 3;
    // An image left by an earlier input would end the download at its start.
    QFile::remove(GbkCodec::PathFromGbk(store.GetFaxFilePath(task->m_nFaxId, task->m_nBoxKind)));
    TaskFuzzHarness::Run(task, data + 1, size - 1);
    return 0;
}
