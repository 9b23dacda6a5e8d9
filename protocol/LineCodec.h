#pragma once

// The message codec of the fax-server protocol: turns a message record into
// the bytes of one message (6-byte header, elements, end mark 0) and back.
// Plain functions without I/O; the caller owns buffer and record.
//
// For every form <Name> of LineMessages.h:
//   Vexo_Line_Pack_Msg_<Name>(out, capacity, msg)
//       bytes written, end mark included; 0 when the message would not fit
//       the capacity (nothing usable is written then).
//   Vexo_Line_Unpack_Msg_<Name>(data, length, msg)
//       1 when the message was read, 0 otherwise. The record is cleared
//       first; after a failure it holds what was read before the fault and
//       must not be used.
//   Vexo_Line_Clear_Msg_<Name>(msg)
//       zeroes the header and marks every element absent; null is ignored.
// The overloads Vexo_Line_Pack_Msg / Vexo_Line_Unpack_Msg / Vexo_Line_Clear_Msg
// pick the form by the record type, for code that handles forms alike.

#include "LineElements.h"
#include "LineMessages.h"

// Fills a header. The 4-bit, 1-bit and 7-bit fields are cut to their width.
// Returns 0 on success and 1 when head is null.
int Vexo_Line_Set_Head(uint16_t callref, uint8_t pro_ind, uint8_t head_opt_lo, uint8_t head_ver,
                       uint8_t head_opt_hi, uint8_t rsp_flag, uint8_t msg_type,
                       LINE_MSG_HEAD* head);

// Whether the message's elements lie inside it: each tag's value, by the
// length the element gives, ends before the message's last byte (the end
// mark's), as every reader requires. Needs no form: all elements share
// that layout. False for a message shorter than its header.
bool Vexo_Line_Check_Msg(const uint8_t* data, int32_t length);

#define LINE_DECLARE_FORM(Name)                                                                    \
    int32_t Vexo_Line_Pack_Msg_##Name(uint8_t* out, int32_t capacity, const LINE_MSG_##Name* msg); \
    int32_t Vexo_Line_Unpack_Msg_##Name(const uint8_t* data, int32_t length,                       \
                                        LINE_MSG_##Name* msg);                                     \
    void Vexo_Line_Clear_Msg_##Name(LINE_MSG_##Name* msg);                                         \
    inline int32_t Vexo_Line_Pack_Msg(uint8_t* out, int32_t capacity, const LINE_MSG_##Name* msg)  \
    {                                                                                              \
        return Vexo_Line_Pack_Msg_##Name(out, capacity, msg);                                      \
    }                                                                                              \
    inline int32_t Vexo_Line_Unpack_Msg(const uint8_t* data, int32_t length, LINE_MSG_##Name* msg) \
    {                                                                                              \
        return Vexo_Line_Unpack_Msg_##Name(data, length, msg);                                     \
    }                                                                                              \
    inline void Vexo_Line_Clear_Msg(LINE_MSG_##Name* msg)                                          \
    {                                                                                              \
        Vexo_Line_Clear_Msg_##Name(msg);                                                           \
    }

LINE_FOR_EACH_FORM(LINE_DECLARE_FORM)

#undef LINE_DECLARE_FORM

// Capacity every builder of the client packs into: a 2048-byte send buffer
// less the 4-byte frame head.
constexpr int32_t LINE_PACK_CAPACITY = 2044;
