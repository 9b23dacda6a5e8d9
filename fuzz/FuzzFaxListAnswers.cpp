// The fax-list sync (CobjtGetFaxList) reading arbitrary answers: sequence,
// id lists and fax information, refused, partial, out of order, for other
// faxes, with ticks between them.

#include "CobjtGetFaxList.h"
#include "TaskFuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    CobjtGetFaxList::ResetRunState();
    auto* task = new CobjtGetFaxList(data[0] % 3, data[0] & 0x80 ? 5 : 0);
    TaskFuzzHarness::Run(task, data + 1, size - 1);
    return 0;
}
