#include "LineCodec.h"

#include "LineForms.h"
#include "LineValues.h"

// One generic pack, unpack and clear driven by the form tables; the named
// functions of every form are thin entries into them. Each call keeps its
// buffer position on its own stack, so calls may run on any thread and can
// never run out of buffer slots.

namespace
{

template <class Record> void WriteOne(LineWriter& writer, uint8_t tag, const Record& ie)
{
    if (!ie.present)
        return;
    const int32_t valueStart = writer.BeginElement(tag);
    LineValues::PutValue(writer, ie);
    writer.EndElement(valueStart);
}

template <class Ie, class Msg> void WriteElement(LineWriter& writer, const Msg& msg)
{
    const auto& field = msg.*Ie::kMember;
    if constexpr (Ie::kRepeated)
    {
        for (const auto& entry : field)
            WriteOne(writer, Ie::kTag, entry);
    }
    else
    {
        WriteOne(writer, Ie::kTag, field);
    }
}

template <class Msg, class... Ies>
int32_t PackForm(uint8_t* out, int32_t capacity, const Msg& msg, LineIeList<Ies...>)
{
    LineWriter writer(out, capacity);
    if (!writer.PutHead(msg.head))
        return 0;
    (WriteElement<Ies>(writer, msg), ...);
    return writer.Finish();
}

// Reads the value behind a tag into the record. A failed read leaves the
// reader just behind the tag.
template <uint8_t Tag, class Record> bool ReadOne(LineReader& reader, Record& ie)
{
    const uint8_t* value = nullptr;
    int32_t length = 0;
    if (!reader.PeekValue(LineIeHasUnsignedLength(Tag), value, length))
        return false;
    if (!LineValues::GetValue(value, length, ie))
        return false;
    ie.present = 1;
    reader.SkipValue(length);
    return true;
}

// A repeated element is read into a fresh entry that stays only when it was
// read; a second occurrence of a single element replaces the first.
template <class Ie, class Msg> bool ReadElement(LineReader& reader, Msg& msg)
{
    auto& field = msg.*Ie::kMember;
    if constexpr (Ie::kRepeated)
    {
        field.emplace_back();
        if (ReadOne<Ie::kTag>(reader, field.back()))
            return true;
        field.pop_back();
        return false;
    }
    else
    {
        LineValues::Clear(field);
        return ReadOne<Ie::kTag>(reader, field);
    }
}

template <class Msg, class... Ies> void ClearForm(Msg& msg, LineIeList<Ies...>)
{
    msg.head = LINE_MSG_HEAD{};
    (LineValues::Clear(msg.*Ies::kMember), ...);
}

// A tag the form does not define is not skipped: its length bytes are read
// as the next tags. Sender and receiver agree on every form's element set;
// this is how the server's peers read, so it is kept.
template <class Msg, class... Ies>
int32_t UnpackForm(const uint8_t* data, int32_t length, Msg& msg, LineIeList<Ies...> elements)
{
    ClearForm(msg, elements);
    LineReader reader(data, length);
    if (!reader.GetHead(msg.head))
        return 0;
    bool ok = true;
    for (;;)
    {
        if (reader.AtEnd())
            return 1;
        if (!ok)
            return 0;
        const uint8_t tag = reader.TakeByte();
        if (tag == 0)
            return 1;
        static_cast<void>(
            ((tag == Ies::kTag ? (ok = ReadElement<Ies>(reader, msg), true) : false) || ...));
    }
}

} // namespace

int Vexo_Line_Set_Head(uint16_t callref, uint8_t pro_ind, uint8_t head_opt_lo, uint8_t head_ver,
                       uint8_t head_opt_hi, uint8_t rsp_flag, uint8_t msg_type, LINE_MSG_HEAD* head)
{
    if (head == nullptr)
        return 1;
    head->pro_ind = pro_ind;
    head->head_ver = head_ver;
    head->head_opt_lo = head_opt_lo & 0x0F;
    head->head_opt_hi = head_opt_hi & 0x0F;
    head->callref = callref;
    head->rsp_flag = rsp_flag & 0x01;
    head->msg_type = msg_type & 0x7F;
    return 0;
}

bool Vexo_Line_Get_Head(const uint8_t* data, int32_t length, LINE_MSG_HEAD* head)
{
    if (data == nullptr || head == nullptr || length < LINE_MSG_HEAD_SIZE)
        return false;
    head->pro_ind = data[0];
    head->head_ver = data[1];
    head->head_opt_lo = Vexo_Line_Get_Bits(data[2], 4, 4);
    head->head_opt_hi = Vexo_Line_Get_Bits(data[2], 8, 4);
    head->callref = uint16_t(data[3] | (data[4] << 8));
    head->rsp_flag = Vexo_Line_Get_Bits(data[5], 8, 1);
    head->msg_type = Vexo_Line_Get_Bits(data[5], 7, 7);
    return true;
}

bool Vexo_Line_Check_Msg(const uint8_t* data, int32_t length)
{
    if (data == nullptr || length < LINE_MSG_HEAD_SIZE)
        return false;
    int64_t pos = LINE_MSG_HEAD_SIZE;
    while (pos < length)
    {
        const uint8_t tag = data[pos++];
        if (tag == 0)
            return true;
        if (length - pos < 2)
            return false;
        const uint16_t raw = uint16_t(data[pos] | (data[pos + 1] << 8));
        const int32_t valueLength =
            LineIeHasUnsignedLength(tag) ? int32_t(raw) : int32_t(int16_t(raw));
        if (valueLength < 0 || pos + 2 + valueLength >= length)
            return false;
        pos += 2 + valueLength;
    }
    return true;
}

#define LINE_DEFINE_FORM(Name)                                                                     \
    int32_t Vexo_Line_Pack_Msg_##Name(uint8_t* out, int32_t capacity, const LINE_MSG_##Name* msg)  \
    {                                                                                              \
        if (msg == nullptr)                                                                        \
            return 0;                                                                              \
        return PackForm(out, capacity, *msg, LineForm<LINE_MSG_##Name>::Elements{});               \
    }                                                                                              \
    int32_t Vexo_Line_Unpack_Msg_##Name(const uint8_t* data, int32_t length, LINE_MSG_##Name* msg) \
    {                                                                                              \
        if (msg == nullptr)                                                                        \
            return 0;                                                                              \
        return UnpackForm(data, length, *msg, LineForm<LINE_MSG_##Name>::Elements{});              \
    }                                                                                              \
    void Vexo_Line_Clear_Msg_##Name(LINE_MSG_##Name* msg)                                          \
    {                                                                                              \
        if (msg != nullptr)                                                                        \
            ClearForm(*msg, LineForm<LINE_MSG_##Name>::Elements{});                                \
    }

LINE_FOR_EACH_FORM(LINE_DEFINE_FORM)
