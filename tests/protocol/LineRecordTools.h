/*
 * Builds protocol records for codec tests and checks them. The Fill overloads give each element
 * kind values inside its field widths. FillAll walks a form's element list with seeds spaced seven
 * apart, and Filled puts a client header on top. The Same overloads and FirstDifference compare
 * records element by element. WireTags reads the tags of a packed message straight from the bytes,
 * so the codec's output can be checked without the codec.
 */
#pragma once

// Test tools for message records: fill every element of a form with
// distinct values, compare two records element by element, and pack or
// unpack through QByteArray.

#include "LineCodec.h"
#include "LineForms.h"
#include "LineValues.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace LineRecordTools
{

// Builds bytes from hex text: "0a1b" gives two bytes. Qt skips characters that are not hex digits.
inline QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// The pointer is valid only while bytes lives unchanged.
inline const uint8_t* Bytes(const QByteArray& bytes)
{
    return reinterpret_cast<const uint8_t*>(bytes.constData());
}

// A client header: group, number, call reference; version and options 1.
template <class Msg> void SetClientHead(Msg& msg, uint16_t callref, uint8_t rspFlag = 0)
{
    Vexo_Line_Set_Head(callref, Msg::kProInd, 1, 1, 1, rspFlag, Msg::kMsgType, &msg.head);
}

template <class Msg> QByteArray Pack(const Msg& msg, int32_t capacity = LINE_PACK_CAPACITY)
{
    // Packs into a zeroed buffer of capacity bytes, then cuts it to the length the codec returned,
    // so the result holds only the packed bytes.
    QByteArray out(capacity, '\0');
    const int32_t length =
        Vexo_Line_Pack_Msg(reinterpret_cast<uint8_t*>(out.data()), capacity, &msg);
    out.truncate(length);
    return out;
}

template <class Msg> int32_t Unpack(const QByteArray& bytes, Msg& msg)
{
    // Returns whatever the codec returns, untouched.
    return Vexo_Line_Unpack_Msg(Bytes(bytes), int32_t(bytes.size()), &msg);
}

// ---- Filling: distinct values per element, within every field's width.

inline std::string Text(int seed, int length)
{
    // Letters count up from 'a' + seed and wrap after 'z': Text(3, 4) is "defg" and Text(25, 3) is
    // "zab".
    std::string text;
    for (int i = 0; i < length; ++i)
        text.push_back(char('a' + (seed + i) % 26));
    return text;
}

inline void Fill(LINE_IE_BYTE& ie, int seed)
{
    // Gives 19, 20 or 21.
    Vexo_Line_Set_Segment(uint8_t(19 + seed % 3), &ie);
}
inline void Fill(LINE_IE_U16& ie, int seed)
{
    // The cast wraps past 0xFFFF, so large seeds still fit.
    Vexo_Line_Set_Part_Tag(uint16_t(0x1234 + seed), &ie);
}
inline void Fill(LINE_IE_U32& ie, int seed)
{
    Vexo_Line_Set_Fax_Size(0x89ABCDEFu + uint32_t(seed), &ie);
}
inline void Fill(LINE_IE_RESULT& ie, int seed)
{
    // Code runs 200 to 999 and aux 0 to 63; seed 8 gives 208 and 8.
    Vexo_Line_Set_Result(uint16_t(200 + seed % 800), uint8_t(seed % 64), &ie);
}
inline void Fill(LINE_IE_USER_IND& ie, int seed)
{
    // Only the first field varies, from 0 to 7; the other two stay 3 and 1.
    Vexo_Line_Set_User_Ind(uint8_t(seed % 8), 3, 1, &ie);
}
inline void Fill(LINE_IE_TRANS_KIND& ie, int seed)
{
    // Gives 1 to 3, never 0.
    Vexo_Line_Set_Trans_Kind(uint8_t(1 + seed % 3), &ie);
}
inline void Fill(LINE_IE_FAX_IND& ie, int seed)
{
    // The first field runs 1 to 15 and the last 0 to 7; the four in between are fixed.
    Vexo_Line_Set_Fax_Ind(uint8_t(1 + seed % 15), 1, 1, 1, 2, uint8_t(seed % 8), &ie);
}
inline void Fill(LINE_IE_FAX_MARKS& ie, int seed)
{
    Vexo_Line_Set_Fax_Marks(uint8_t(seed % 4), uint8_t(seed % 8), &ie);
}
inline void Fill(LINE_IE_VOICE_IND& ie, int seed)
{
    Vexo_Line_Set_Voice_Ind(uint8_t(seed % 8), uint8_t(seed % 4), &ie);
}
inline void Fill(LINE_IE_ADDRLIST_IND& ie, int seed)
{
    // The two varied fields always differ because they are three apart modulo 8: seed 6 gives 6
    // and 1.
    Vexo_Line_Set_Addrlist_Ind(uint8_t(seed % 8), 1, uint8_t((seed + 3) % 8), 1, &ie);
}
inline void Fill(LINE_IE_ITEM_KIND& ie, int seed)
{
    Vexo_Line_Set_Item_Kind(uint8_t(seed % 16), &ie);
}
inline void Fill(LINE_IE_FLAGGED& ie, int seed)
{
    // Text of 3 to 11 letters; seed 8 gives "ijklmnopqrs".
    const std::string text = Text(seed, 3 + seed % 9);
    Vexo_Line_Set_Fax_Content(uint8_t(seed % 2), 1, int32_t(text.size()), text.data(), &ie);
}
inline void Fill(LINE_IE_RAW& ie, int seed)
{
    // Seed 8 gives "07558800008". Seeds up to 1199999 keep eleven characters.
    const std::string number = "0755" + std::to_string(8800000 + seed);
    Vexo_Line_Set_Called(int32_t(number.size()), number.data(), &ie);
}
inline void Fill(LINE_IE_COUNTED& ie, int seed)
{
    // Text of 2 to 6 letters.
    const std::string text = Text(seed, 2 + seed % 5);
    Vexo_Line_Set_Entry_A(uint8_t(seed % 2), int32_t(text.size()), text.data(), &ie);
}
inline void Fill(LINE_IE_ACCESSORY& ie, int seed)
{
    // Odd seeds give a three-letter type and even ones a four-letter type, so the length field
    // varies too.
    const std::string type = seed % 2 ? "tif" : "docx";
    Vexo_Line_Set_Accessory_Type(uint8_t(1 + seed % 15), uint8_t(seed % 2), int32_t(type.size()),
                                 type.data(), &ie);
}
// Entries walk through the three lengths of the state chain.
inline void Fill(LINE_IE_NUMBER_STATE& ie, int seed)
{
    // Seed 8, where 8 % 3 is 2, gives state 8, error 8, retry 68 and number "0216600008". A seed
    // divisible by 3 leaves both error and retry 0, and remainder 1 leaves only retry 0. A list's
    // three entries get consecutive seeds, so every list holds all three cases.
    const std::string number = "021" + std::to_string(6600000 + seed);
    const uint8_t error = seed % 3 == 0 ? 0 : uint8_t(seed % 128);
    const uint32_t retry = seed % 3 == 2 ? 60u + uint32_t(seed) : 0u;
    Vexo_Line_Set_Number_State(uint8_t(seed % 128), error, retry, int32_t(number.size()),
                               number.data(), &ie);
}
inline void Fill(LINE_IE_DEPARTMENT& ie, int seed)
{
    const std::string name = Text(seed, 5);
    // The id and aux wrap past 0xFFFF.
    Vexo_Line_Set_Department(uint16_t(seed), uint16_t(seed * 3), int32_t(name.size()), name.data(),
                             &ie);
}
inline void Fill(LINE_IE_TAGGED& ie, int seed)
{
    const std::string data = Text(seed, 6);
    // The item code wraps past 255.
    Vexo_Line_Set_Item_Data(uint8_t(seed), int32_t(data.size()), data.data(), &ie);
}

template <class Ie> void Fill(std::vector<Ie>& list, int seed)
{
    // Always three entries, with seeds seed, seed + 1 and seed + 2, whatever size the list had
    // before.
    list.resize(3);
    for (size_t i = 0; i < list.size(); ++i)
        Fill(list[i], seed + int(i));
}

template <class Msg, class... Ies> void FillAll(Msg& msg, int seed, LineIeList<Ies...>)
{
    // The comma fold runs in the form's element order and adds 7 before each call, so seed 1 gives
    // 8, 15, 22 and so on. The gap of 7 keeps the three seeds of one list apart from those of the
    // next element.
    int next = seed;
    (Fill(msg.*Ies::kMember, next += 7), ...);
}

// Every element of the form present (three entries for repeated ones).
template <class Msg> Msg Filled(int seed = 1, uint16_t callref = 9)
{
    Msg msg;
    SetClientHead(msg, callref);
    FillAll(msg, seed, typename LineForm<Msg>::Elements{});
    return msg;
}

// ---- Comparing.

inline bool Same(const LINE_MSG_HEAD& a, const LINE_MSG_HEAD& b)
{
    return a.pro_ind == b.pro_ind && a.head_ver == b.head_ver && a.head_opt_lo == b.head_opt_lo &&
           a.head_opt_hi == b.head_opt_hi && a.callref == b.callref && a.rsp_flag == b.rsp_flag &&
           a.msg_type == b.msg_type;
}

// Bit-field records: every field, in the order of the element's layout.
template <class Ie> bool SameBits(const Ie& a, const Ie& b)
{
    // Collects each field's value in layout order; the callback's three position arguments play no
    // part in the comparison.
    std::vector<uint8_t> fieldsA, fieldsB;
    LineValues::BitLayout<Ie>::Each(a, [&](uint8_t v, int, int, int) { fieldsA.push_back(v); });
    LineValues::BitLayout<Ie>::Each(b, [&](uint8_t v, int, int, int) { fieldsB.push_back(v); });
    return a.present == b.present && fieldsA == fieldsB;
}

inline bool Same(const LINE_IE_BYTE& a, const LINE_IE_BYTE& b)
{
    return a.present == b.present && a.value == b.value;
}
inline bool Same(const LINE_IE_U16& a, const LINE_IE_U16& b)
{
    return a.present == b.present && a.value == b.value;
}
inline bool Same(const LINE_IE_U32& a, const LINE_IE_U32& b)
{
    return a.present == b.present && a.value == b.value;
}
inline bool Same(const LINE_IE_RESULT& a, const LINE_IE_RESULT& b)
{
    return a.present == b.present && a.result_code == b.result_code && a.result_aux == b.result_aux;
}
inline bool Same(const LINE_IE_USER_IND& a, const LINE_IE_USER_IND& b)
{
    return SameBits(a, b);
}
inline bool Same(const LINE_IE_TRANS_KIND& a, const LINE_IE_TRANS_KIND& b)
{
    return SameBits(a, b);
}
inline bool Same(const LINE_IE_FAX_IND& a, const LINE_IE_FAX_IND& b)
{
    return SameBits(a, b);
}
inline bool Same(const LINE_IE_FAX_MARKS& a, const LINE_IE_FAX_MARKS& b)
{
    return SameBits(a, b);
}
inline bool Same(const LINE_IE_VOICE_IND& a, const LINE_IE_VOICE_IND& b)
{
    return SameBits(a, b);
}
inline bool Same(const LINE_IE_ADDRLIST_IND& a, const LINE_IE_ADDRLIST_IND& b)
{
    return SameBits(a, b);
}
inline bool Same(const LINE_IE_ITEM_KIND& a, const LINE_IE_ITEM_KIND& b)
{
    return SameBits(a, b);
}
inline bool Same(const LINE_IE_FLAGGED& a, const LINE_IE_FLAGGED& b)
{
    return a.present == b.present && a.first_piece == b.first_piece &&
           a.last_piece == b.last_piece && a.data == b.data;
}
inline bool Same(const LINE_IE_RAW& a, const LINE_IE_RAW& b)
{
    return a.present == b.present && a.data == b.data;
}
inline bool Same(const LINE_IE_COUNTED& a, const LINE_IE_COUNTED& b)
{
    return a.present == b.present && a.entry_len == b.entry_len && a.entry_flag == b.entry_flag &&
           a.data == b.data;
}
inline bool Same(const LINE_IE_ACCESSORY& a, const LINE_IE_ACCESSORY& b)
{
    return a.present == b.present && a.acc_index == b.acc_index && a.acc_convert == b.acc_convert &&
           a.acc_len == b.acc_len && a.data == b.data;
}
inline bool Same(const LINE_IE_NUMBER_STATE& a, const LINE_IE_NUMBER_STATE& b)
{
    return a.present == b.present && a.ext1 == b.ext1 && a.state_code == b.state_code &&
           a.ext2 == b.ext2 && a.error_code == b.error_code && a.retrytime == b.retrytime &&
           a.num == b.num;
}
inline bool Same(const LINE_IE_DEPARTMENT& a, const LINE_IE_DEPARTMENT& b)
{
    return a.present == b.present && a.dept_id == b.dept_id && a.dept_aux == b.dept_aux &&
           a.dept_name == b.dept_name;
}
inline bool Same(const LINE_IE_TAGGED& a, const LINE_IE_TAGGED& b)
{
    return a.present == b.present && a.item_code == b.item_code && a.data == b.data;
}
template <class Ie> bool Same(const std::vector<Ie>& a, const std::vector<Ie>& b)
{
    // Sizes are compared first, then entries pairwise in order, so the same entries in another
    // order count as different.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!Same(a[i], b[i]))
            return false;
    return true;
}

// The tag of the first element that differs, 0 when the records are alike,
// -1 when only the headers differ.
template <class Msg, class... Ies>
int FirstDifference(const Msg& a, const Msg& b, LineIeList<Ies...>)
{
    // Headers are checked first, so -1 hides any element differences that also exist.
    if (!Same(a.head, b.head))
        return -1;
    int tag = 0;
    ((tag == 0 && !Same(a.*Ies::kMember, b.*Ies::kMember) ? (tag = Ies::kTag, 0) : 0), ...);
    return tag;
}

template <class Msg> int FirstDifference(const Msg& a, const Msg& b)
{
    return FirstDifference(a, b, typename LineForm<Msg>::Elements{});
}

// The tags of a packed message in wire order, read without the codec.
inline QList<int> WireTags(const QByteArray& message)
{
    QList<int> tags;
    // Elements start right after the fixed header. Each is a tag byte, a two-byte little-endian
    // length, then that many bytes.
    int pos = LINE_MSG_HEAD_SIZE;
    // A tag of 0, or fewer than three bytes left, ends the walk.
    while (pos + 3 <= message.size() && uint8_t(message[pos]) != 0)
    {
        tags << uint8_t(message[pos]);
        const int length = uint8_t(message[pos + 1]) | (uint8_t(message[pos + 2]) << 8);
        // Bytes 05 02 00 aa bb record tag 5 and move pos on by 5. A length that runs past the end
        // still lists its tag, and the next check then stops the loop.
        pos += 3 + length;
    }
    return tags;
}

} // namespace LineRecordTools
