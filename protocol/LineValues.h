/*
 * Turns element records into value bytes and back. PutValue appends a record's value to a
 * LineWriter, GetValue fills a record from a received value of L bytes, and Clear resets a record.
 * Overload resolution picks the shape from the record type. The bit-field records share one
 * template pair driven by a BitLayout table, so each layout is written once and serves both
 * directions. Multi-byte numbers are little-endian, matching LineWriter's Put16 and Put32.
 */
#pragma once

// The value shapes: how each element record is written after its tag and
// length, and read back from a value of L bytes. GetValue returns false when
// L is below what the shape needs; it never reads beyond L bytes.

#include "LineReader.h"
#include "LineWriter.h"

#include <string>

namespace LineValues
{

// Little-endian: the bytes 0x34 and 0x12 give 0x1234. The caller has already checked that two
// bytes are there.
inline uint16_t Get16(const uint8_t* v)
{
    return uint16_t(v[0] | (v[1] << 8));
}

// Each byte is widened to 32 bits before it is shifted, so a top byte of 0x80 or more is never
// shifted into the sign bit of an int.
inline uint32_t Get32(const uint8_t* v)
{
    return uint32_t(v[0]) | (uint32_t(v[1]) << 8) | (uint32_t(v[2]) << 16) | (uint32_t(v[3]) << 24);
}

// ---- Bit-field elements: each lists its fields as (member, byte, top bit, width).

template <class Ie> struct BitLayout;

// Each entry reads (member, byte, top bit, width) and covers bits top down to top minus width plus
// one, numbered 8 (high) to 1. Here user_kind_lo takes bits 3..1, user_kind_hi bits 6..4 and
// market_ind bits 8..7.
template <> struct BitLayout<LINE_IE_USER_IND>
{
    static constexpr int kBytes = 1;
    // Each is templated on R so that one list serves both directions: PutValue passes const
    // records and takes fields by value, while GetValue binds them by reference and assigns them.
    template <class R, class F> static void Each(R& ie, F&& field)
    {
        field(ie.user_kind_lo, 0, 3, 3);
        field(ie.user_kind_hi, 0, 6, 3);
        field(ie.market_ind, 0, 8, 2);
    }
};

template <> struct BitLayout<LINE_IE_TRANS_KIND>
{
    static constexpr int kBytes = 1;
    template <class R, class F> static void Each(R& ie, F&& field) { field(ie.value, 0, 2, 2); }
};

// The only two-byte layout. Byte 0 holds op_code in 3..1, rep in 5..4, srv_convert in 6 and
// pool_type in 8..7. Byte 1 holds file_no in 4..1 and local_img in 5; its bits 8..6 are written as
// zero and ignored on reading.
template <> struct BitLayout<LINE_IE_FAX_IND>
{
    static constexpr int kBytes = 2;
    template <class R, class F> static void Each(R& ie, F&& field)
    {
        field(ie.op_code, 0, 3, 3);
        field(ie.rep, 0, 5, 2);
        field(ie.srv_convert, 0, 6, 1);
        field(ie.pool_type, 0, 8, 2);
        field(ie.file_no, 1, 4, 4);
        field(ie.local_img, 1, 5, 1);
    }
};

template <> struct BitLayout<LINE_IE_FAX_MARKS>
{
    static constexpr int kBytes = 1;
    template <class R, class F> static void Each(R& ie, F&& field)
    {
        field(ie.secret_ind, 0, 2, 2);
        field(ie.sec_recv, 0, 5, 3);
    }
};

template <> struct BitLayout<LINE_IE_VOICE_IND>
{
    static constexpr int kBytes = 1;
    template <class R, class F> static void Each(R& ie, F&& field)
    {
        field(ie.voice_kind, 0, 3, 3);
        field(ie.voice_mode, 0, 5, 2);
    }
};

// The members are not listed in bit order: list_b sits in bit 7, above list_c in bits 6..4.
template <> struct BitLayout<LINE_IE_ADDRLIST_IND>
{
    static constexpr int kBytes = 1;
    template <class R, class F> static void Each(R& ie, F&& field)
    {
        field(ie.list_a, 0, 3, 3);
        field(ie.list_c, 0, 6, 3);
        field(ie.list_b, 0, 7, 1);
        field(ie.list_d, 0, 8, 1);
    }
};

template <> struct BitLayout<LINE_IE_ITEM_KIND>
{
    static constexpr int kBytes = 1;
    template <class R, class F> static void Each(R& ie, F&& field) { field(ie.value, 0, 4, 4); }
};

// Bytes of a bit-field value start from zero: bits no field covers are 0.
template <class Ie, int = BitLayout<Ie>::kBytes> void PutValue(LineWriter& w, const Ie& ie)
{
    uint8_t bytes[BitLayout<Ie>::kBytes] = {};
    BitLayout<Ie>::Each(ie, [&](uint8_t value, int byte, int top, int width)
                        { bytes[byte] |= Vexo_Line_Put_Bits(value, top, width); });
    for (uint8_t b : bytes)
        w.Put8(b);
}

// The defaulted int names BitLayout<Ie>::kBytes, which only the specializations define. For any
// other record type this template, like the PutValue template above, drops out of overload
// resolution instead of failing to compile.
template <class Ie, int = BitLayout<Ie>::kBytes>
bool GetValue(const uint8_t* v, int32_t length, Ie& ie)
{
    if (length < BitLayout<Ie>::kBytes)
        return false;
    // Only kBytes bytes were checked, and no layout names a byte beyond them; any further value
    // bytes are ignored.
    BitLayout<Ie>::Each(ie, [&](uint8_t& value, int byte, int top, int width)
                        { value = Vexo_Line_Get_Bits(v[byte], top, width); });
    return true;
}

// ---- Fixed-size numbers.

inline void PutValue(LineWriter& w, const LINE_IE_BYTE& ie)
{
    w.Put8(ie.value);
}

// Here and for the other fixed-size numbers, a longer value is accepted and its extra bytes are
// ignored.
inline bool GetValue(const uint8_t* v, int32_t length, LINE_IE_BYTE& ie)
{
    if (length < 1)
        return false;
    ie.value = v[0];
    return true;
}

inline void PutValue(LineWriter& w, const LINE_IE_U16& ie)
{
    w.Put16(ie.value);
}

inline bool GetValue(const uint8_t* v, int32_t length, LINE_IE_U16& ie)
{
    if (length < 2)
        return false;
    ie.value = Get16(v);
    return true;
}

inline void PutValue(LineWriter& w, const LINE_IE_U32& ie)
{
    w.Put32(ie.value);
}

inline bool GetValue(const uint8_t* v, int32_t length, LINE_IE_U32& ie)
{
    if (length < 4)
        return false;
    ie.value = Get32(v);
    return true;
}

// Result: low 8 bits of the code in byte 0; bits 10..9 of the code in bits
// 2..1 of byte 1, the companion in its bits 8..3.
inline void PutValue(LineWriter& w, const LINE_IE_RESULT& ie)
{
    // Example: code 481 (0x1E1) with companion 0 gives byte 0 = 0xE1 and byte 1 = 0x01.
    w.Put8(uint8_t(ie.result_code & 0xFF));
    w.Put8(uint8_t(Vexo_Line_Put_Bits(ie.result_code >> 8, 2, 2) |
                   Vexo_Line_Put_Bits(ie.result_aux, 8, 6)));
}

inline bool GetValue(const uint8_t* v, int32_t length, LINE_IE_RESULT& ie)
{
    if (length < 2)
        return false;
    // The same example read back: 0xE1 | (1 << 8) = 481.
    ie.result_code = uint16_t(v[0] | (Vexo_Line_Get_Bits(v[1], 2, 2) << 8));
    ie.result_aux = Vexo_Line_Get_Bits(v[1], 8, 6);
    return true;
}

// ---- Shapes that carry bytes.

inline void PutValue(LineWriter& w, const LINE_IE_FLAGGED& ie)
{
    // Flag byte: last_piece in bit 8, first_piece in bit 7, bits 6..1 zero. The piece's bytes
    // follow directly.
    w.Put8(uint8_t(Vexo_Line_Put_Bits(ie.last_piece, 8, 1) |
                   Vexo_Line_Put_Bits(ie.first_piece, 7, 1)));
    w.PutBytes(ie.data);
}

inline bool GetValue(const uint8_t* v, int32_t length, LINE_IE_FLAGGED& ie)
{
    if (length < 1)
        return false;
    ie.last_piece = Vexo_Line_Get_Bits(v[0], 8, 1);
    ie.first_piece = Vexo_Line_Get_Bits(v[0], 7, 1);
    ie.data.assign(reinterpret_cast<const char*>(v + 1), size_t(length - 1));
    return true;
}

inline void PutValue(LineWriter& w, const LINE_IE_RAW& ie)
{
    w.PutBytes(ie.data);
}

// Any length is accepted, zero included: the whole value becomes the data.
inline bool GetValue(const uint8_t* v, int32_t length, LINE_IE_RAW& ie)
{
    ie.data.assign(reinterpret_cast<const char*>(v), size_t(length));
    return true;
}

// Counted bytes: the count byte says how many data bytes are taken; any
// further value bytes are skipped.
inline void PutValue(LineWriter& w, const LINE_IE_COUNTED& ie)
{
    // entry_len is written as stored, not taken from the size of data, so the two must agree for a
    // reader to take all of data.
    w.Put8(
        uint8_t(Vexo_Line_Put_Bits(ie.entry_flag, 8, 1) | Vexo_Line_Put_Bits(ie.entry_len, 7, 7)));
    w.PutBytes(ie.data);
}

inline bool GetValue(const uint8_t* v, int32_t length, LINE_IE_COUNTED& ie)
{
    if (length < 1)
        return false;
    // Example: a first byte of 0x85 gives flag 1 and count 5. The value then needs at least 6
    // bytes, and a 9-byte value still yields only 5 data bytes.
    const uint8_t count = Vexo_Line_Get_Bits(v[0], 7, 7);
    if (length < count + 1)
        return false;
    ie.entry_flag = Vexo_Line_Get_Bits(v[0], 8, 1);
    ie.entry_len = count;
    ie.data.assign(reinterpret_cast<const char*>(v + 1), count);
    return true;
}

// The count has 3 bits; a longer file-type text is written whole while its
// count keeps the low 3 bits, and a reader takes only the counted bytes.
inline void PutValue(LineWriter& w, const LINE_IE_ACCESSORY& ie)
{
    w.Put8(uint8_t(Vexo_Line_Put_Bits(ie.acc_len, 8, 3) | Vexo_Line_Put_Bits(ie.acc_convert, 5, 1) |
                   Vexo_Line_Put_Bits(ie.acc_index, 4, 4)));
    w.PutBytes(ie.data);
}

inline bool GetValue(const uint8_t* v, int32_t length, LINE_IE_ACCESSORY& ie)
{
    if (length < 1)
        return false;
    // At most 7 bytes are counted. A length below count + 1 fails; a longer value leaves its
    // remaining bytes unread.
    const uint8_t count = Vexo_Line_Get_Bits(v[0], 8, 3);
    if (length < count + 1)
        return false;
    ie.acc_len = count;
    ie.acc_convert = Vexo_Line_Get_Bits(v[0], 5, 1);
    ie.acc_index = Vexo_Line_Get_Bits(v[0], 4, 4);
    ie.data.assign(reinterpret_cast<const char*>(v + 1), count);
    return true;
}

// Number state: a chain of 1, 2 or 6 fixed bytes, each extension bit
// announcing the next part, then the number.
inline void PutValue(LineWriter& w, const LINE_IE_NUMBER_STATE& ie)
{
    w.Put8(uint8_t(Vexo_Line_Put_Bits(ie.ext1, 8, 1) | Vexo_Line_Put_Bits(ie.state_code, 7, 7)));
    // error_code and retrytime are written only when the extension bits announce them; with ext1
    // clear, ext2 is not written at all.
    if (ie.ext1)
    {
        w.Put8(
            uint8_t(Vexo_Line_Put_Bits(ie.ext2, 8, 1) | Vexo_Line_Put_Bits(ie.error_code, 7, 7)));
        if (ie.ext2)
            w.Put32(ie.retrytime);
    }
    w.PutBytes(ie.num);
}

inline bool GetValue(const uint8_t* v, int32_t length, LINE_IE_NUMBER_STATE& ie)
{
    if (length < 1)
        return false;
    int32_t fixed = 1;
    ie.ext1 = Vexo_Line_Get_Bits(v[0], 8, 1);
    ie.state_code = Vexo_Line_Get_Bits(v[0], 7, 7);
    // Parts the extension bits leave out keep whatever the record held, so the record must be
    // cleared first. Example: 0x85 0x03 then digits gives state 5, error 3, no retry time, and the
    // number from byte 2.
    if (ie.ext1)
    {
        if (length < 2)
            return false;
        fixed = 2;
        ie.ext2 = Vexo_Line_Get_Bits(v[1], 8, 1);
        ie.error_code = Vexo_Line_Get_Bits(v[1], 7, 7);
        if (ie.ext2)
        {
            if (length < 6)
                return false;
            fixed = 6;
            ie.retrytime = Get32(v + 2);
        }
    }
    ie.num.assign(reinterpret_cast<const char*>(v + fixed), size_t(length - fixed));
    return true;
}

inline void PutValue(LineWriter& w, const LINE_IE_DEPARTMENT& ie)
{
    w.Put16(ie.dept_id);
    w.Put16(ie.dept_aux);
    w.PutBytes(ie.dept_name);
}

inline bool GetValue(const uint8_t* v, int32_t length, LINE_IE_DEPARTMENT& ie)
{
    // Two little-endian 16-bit fields, then the name, which may be empty.
    if (length < 4)
        return false;
    ie.dept_id = Get16(v);
    ie.dept_aux = Get16(v + 2);
    ie.dept_name.assign(reinterpret_cast<const char*>(v + 4), size_t(length - 4));
    return true;
}

inline void PutValue(LineWriter& w, const LINE_IE_TAGGED& ie)
{
    w.Put8(ie.item_code);
    w.PutBytes(ie.data);
}

inline bool GetValue(const uint8_t* v, int32_t length, LINE_IE_TAGGED& ie)
{
    if (length < 1)
        return false;
    ie.item_code = v[0];
    ie.data.assign(reinterpret_cast<const char*>(v + 1), size_t(length - 1));
    return true;
}

// ---- Clearing: absent, zero values, empty texts. Text buffers keep their
// storage, so a record reused for every message allocates once.

template <class Ie> void Clear(Ie& ie)
{
    // Used only where no overload below matches: a non-template exact match is preferred over this
    // template.
    ie = Ie{};
}

inline void Clear(LINE_IE_FLAGGED& ie)
{
    ie.present = ie.first_piece = ie.last_piece = 0;
    ie.data.clear();
}

inline void Clear(LINE_IE_RAW& ie)
{
    ie.present = 0;
    ie.data.clear();
}

inline void Clear(LINE_IE_COUNTED& ie)
{
    ie.present = ie.entry_len = ie.entry_flag = 0;
    ie.data.clear();
}

inline void Clear(LINE_IE_ACCESSORY& ie)
{
    ie.present = ie.acc_index = ie.acc_convert = ie.acc_len = 0;
    ie.data.clear();
}

inline void Clear(LINE_IE_NUMBER_STATE& ie)
{
    ie.present = ie.ext1 = ie.state_code = ie.ext2 = ie.error_code = 0;
    ie.retrytime = 0;
    ie.num.clear();
}

inline void Clear(LINE_IE_DEPARTMENT& ie)
{
    ie.present = 0;
    ie.dept_id = ie.dept_aux = 0;
    ie.dept_name.clear();
}

inline void Clear(LINE_IE_TAGGED& ie)
{
    ie.present = ie.item_code = 0;
    ie.data.clear();
}

// A list is emptied as a whole, and partial ordering prefers this overload to the generic one for
// any vector.
template <class Ie> void Clear(std::vector<Ie>& list)
{
    list.clear();
}

} // namespace LineValues
