// The check of a message's shape (Vexo_Line_Check_Msg) on arbitrary bytes:
// beyond the sanitizers' checks, every message our writer makes from what a
// form read passes it, so the check never refuses a sound message.

#include "LineCodec.h"

#include <cstdlib>
#include <vector>

namespace
{

template <class Msg> void CheckPacked(const uint8_t* data, size_t size)
{
    Msg msg;
    if (Vexo_Line_Unpack_Msg(data, int32_t(size), &msg) != 1)
        return;
    std::vector<uint8_t> packed(size + 16);
    const int32_t length = Vexo_Line_Pack_Msg(packed.data(), int32_t(packed.size()), &msg);
    if (length > 0 && !Vexo_Line_Check_Msg(packed.data(), length))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x10000)
        return 0;
    static_cast<void>(Vexo_Line_Check_Msg(data, int32_t(size)));
#define FAX_FUZZ_FORM(Name) CheckPacked<LINE_MSG_##Name>(data, size);
    LINE_FOR_EACH_FORM(FAX_FUZZ_FORM)
#undef FAX_FUZZ_FORM
    return 0;
}
