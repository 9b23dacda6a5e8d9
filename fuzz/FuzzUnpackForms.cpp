// Every message form unpacked from arbitrary bytes. Beyond the sanitizers'
// checks: what a form read must pack again, and reading that back must give
// the same bytes once more, so reader and writer agree on every shape.

#include "LineCodec.h"

#include <cstdlib>
#include <vector>

namespace
{

template <class Msg> void CheckForm(const uint8_t* data, size_t size)
{
    Msg msg;
    if (Vexo_Line_Unpack_Msg(data, int32_t(size), &msg) != 1)
        return;
    // What was read packs into at most the bytes it came from and an end mark.
    std::vector<uint8_t> first(size + 16);
    const int32_t firstLength = Vexo_Line_Pack_Msg(first.data(), int32_t(first.size()), &msg);
    if (firstLength <= 0 || size_t(firstLength) > size + 1)
        std::abort();

    Msg again;
    if (Vexo_Line_Unpack_Msg(first.data(), firstLength, &again) != 1)
        std::abort();
    std::vector<uint8_t> second(first.size());
    const int32_t secondLength = Vexo_Line_Pack_Msg(second.data(), int32_t(second.size()), &again);
    if (secondLength != firstLength ||
        !std::equal(first.begin(), first.begin() + firstLength, second.begin()))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x10000)
        return 0;
#define FAX_FUZZ_FORM(Name) CheckForm<LINE_MSG_##Name>(data, size);
    LINE_FOR_EACH_FORM(FAX_FUZZ_FORM)
#undef FAX_FUZZ_FORM
    return 0;
}
