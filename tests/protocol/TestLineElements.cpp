// The element catalogue: value layouts written byte for byte as documented,
// what the setters store and refuse, and how the chained and counted shapes
// are read back.

#include "LineRecordTools.h"

#include <QtTest>

using namespace LineRecordTools;

namespace
{

// The body of a message (no header, no end mark) after fill has set its
// elements.
template <class Msg, class Fill> QByteArray BodyOf(Fill fill)
{
    // The message starts empty and no segment element is added, so the body holds only what fill
    // sets.
    Msg msg;
    // SetClientHead gives the header a call reference so that Pack has a whole header to write;
    // those bytes are cut off again below.
    SetClientHead(msg, 1);
    fill(msg);
    const QByteArray packed = Pack(msg);
    // Pack writes the header, the elements and one end byte. Taking LINE_MSG_HEAD_SIZE bytes off
    // the front and one byte off the back leaves only the elements. When fill stores nothing the
    // result is empty, as in the "time 0" row.
    return packed.mid(LINE_MSG_HEAD_SIZE, packed.size() - LINE_MSG_HEAD_SIZE - 1);
}

} // namespace

// Each data-driven slot builds its rows in the _data slot of the same name, and the paired slot
// checks them one row at a time; the other slots stand alone.
class TestLineElements : public QObject
{
    Q_OBJECT

private slots:
    void writesValueLayout_data();
    void writesValueLayout();
    void settersRefuse();
    void numberStateIsReadAlongItsChain_data();
    void numberStateIsReadAlongItsChain();
    void countedShapesTakeOnlyTheCountedBytes();
    void entryLengthIsUnsigned();
    void resultJoinsItsTenBits();
};

void TestLineElements::writesValueLayout_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("expected");

    // Every expected value is a tag byte, a two-byte little-endian length, then the value: "4E 04
    // 00 01 00 00 00" is tag 0x4E, length 4 and the 32-bit value 1. A refused setter leaves the
    // element absent, so nothing at all is packed.
    QTest::newRow("time 0 is refused and not sent")
        << BodyOf<LINE_MSG_Fax_Up_Info>([](auto& m)
                                        { QCOMPARE(Vexo_Line_Set_Time_Fix(0, &m.time_fix), 0); })
        << Hex("");
    QTest::newRow("time 1 is sent")
        << BodyOf<LINE_MSG_Fax_Up_Info>([](auto& m)
                                        { QCOMPARE(Vexo_Line_Set_Time_Fix(1, &m.time_fix), 1); })
        << Hex("4E 04 00 01 00 00 00");
    // With no error code the state is one byte with its high bit clear, and the retry time 60 is
    // dropped. The value is 03 and then the digits, so the length is 1 + 3 = 4.
    QTest::newRow("number state (3, 0, 60): one fixed byte")
        << BodyOf<LINE_MSG_Fax_Req_State_Ack>(
               [](auto& m)
               {
                   m.number_state.emplace_back();
                   Vexo_Line_Set_Number_State(3, 0, 60, 3, "123", &m.number_state.back());
               })
        << Hex("52 04 00 03 31 32 33");
    // 0x82 is state 2 with the high bit set, saying an error byte follows. 0x85 is error 5 with
    // the high bit set, saying a 32-bit retry time follows (60 as 3C 00 00 00). The number comes
    // last: 1 + 1 + 4 + 3 = 9 bytes.
    QTest::newRow("number state (2, 5, 60): both extensions and the retry time")
        << BodyOf<LINE_MSG_Fax_Req_State_Ack>(
               [](auto& m)
               {
                   m.number_state.emplace_back();
                   Vexo_Line_Set_Number_State(2, 5, 60, 3, "123", &m.number_state.back());
               })
        << Hex("52 09 00 82 85 3C 00 00 00 31 32 33");
    // A zero retry time leaves the error byte's high bit clear, so 05 is followed directly by the
    // number "9".
    QTest::newRow("number state (2, 5, 0): error without retry time")
        << BodyOf<LINE_MSG_Fax_Req_State_Ack>(
               [](auto& m)
               {
                   m.number_state.emplace_back();
                   Vexo_Line_Set_Number_State(2, 5, 0, 1, "9", &m.number_state.back());
               })
        << Hex("52 03 00 82 05 39");
    // The first value byte packs the count in its top three bits, the conversion flag in bit 4 and
    // the index in the low four bits: 3 << 5 | 1 = 0x61.
    QTest::newRow("accessory type tif, index 1, no conversion")
        << BodyOf<LINE_MSG_Fax_Up_Info>(
               [](auto& m)
               {
                   m.accessory_type.emplace_back();
                   Vexo_Line_Set_Accessory_Type(1, 0, 3, "tif", &m.accessory_type.back());
               })
        << Hex("49 04 00 61 74 69 66");
    // The count 8 needs four bits, so only its low three bits (0) reach the byte: 0x10 for
    // conversion plus index 2 gives 0x12. All eight data bytes are still written, and the length
    // says 9.
    QTest::newRow("accessory type longer than 7 bytes: all written, count cut")
        << BodyOf<LINE_MSG_Fax_Up_Info>(
               [](auto& m)
               {
                   m.accessory_type.emplace_back();
                   Vexo_Line_Set_Accessory_Type(2, 1, 8, "tiffjpeg", &m.accessory_type.back());
               })
        << Hex("49 09 00 12 74 69 66 66 6A 70 65 67");
    // 481 is 0x1E1: the low eight bits E1 fill the first byte, and the two high bits (01) go in
    // the low bits of the second byte.
    QTest::newRow("result 481") << BodyOf<LINE_MSG_Fax_Up_Info_Ack>(
                                       [](auto& m) { Vexo_Line_Set_Result(481, 0, &m.result); })
                                << Hex("03 02 00 E1 01");
    // The companion sits above the code's two high bits: 63 << 2 | 3 = 0xFF. Ten bits of code and
    // six of companion fill the two bytes.
    QTest::newRow("result 1023 with companion 63")
        << BodyOf<LINE_MSG_Fax_Up_Info_Ack>([](auto& m)
                                            { Vexo_Line_Set_Result(1023, 63, &m.result); })
        << Hex("03 02 00 FF FF");
    // Kind 3 lands in bits 5..3 (3 << 3 = 0x18), and kind 0 in the low three bits.
    QTest::newRow("user_ind of the login: kind 0 and 3, no marketing")
        << BodyOf<LINE_MSG_Auth_Login>([](auto& m)
                                       { Vexo_Line_Set_User_Ind(0, 3, 0, &m.user_ind); })
        << Hex("20 01 00 18");
    // 7 fills the low three bits and marketing 1 sets 0x40, giving 0x47.
    QTest::newRow("user_ind: marketing in bits 8..7")
        << BodyOf<LINE_MSG_Auth_Login>([](auto& m)
                                       { Vexo_Line_Set_User_Ind(7, 0, 1, &m.user_ind); })
        << Hex("20 01 00 47");
    // Pool 1 sets 0x40 in the first value byte; every other field is 0, so the second byte stays
    // 00.
    QTest::newRow("fax_ind with only the pool")
        << BodyOf<LINE_MSG_Fax_Req_State>([](auto& m)
                                          { Vexo_Line_Set_Fax_Ind(0, 0, 0, 0, 1, 0, &m.fax_ind); })
        << Hex("40 02 00 40 00");
    // Pool 2 gives 0x80 and the last field 5 gives the low three bits of the first byte; the other
    // fields fill the rest of 0xAD and the byte 0x13.
    QTest::newRow("fax_ind with every field")
        << BodyOf<LINE_MSG_Fax_Up_Cont>([](auto& m)
                                        { Vexo_Line_Set_Fax_Ind(3, 1, 1, 1, 2, 5, &m.fax_ind); })
        << Hex("40 02 00 AD 13");
    // 9 keeps only its low three bits, so the first byte is 01. 0xFF in the first two fields is
    // cut so that only the low five bits of the second byte are set.
    QTest::newRow("bit field given 9 in 3 bits sends 1; uncovered bits stay 0")
        << BodyOf<LINE_MSG_Fax_Req_Operate>(
               [](auto& m) { Vexo_Line_Set_Fax_Ind(0xFF, 0xFF, 0, 0, 0, 9, &m.fax_ind); })
        << Hex("40 02 00 01 1F");
    QTest::newRow("fax_marks") << BodyOf<LINE_MSG_Fax_Up_Info>(
                                      [](auto& m) { Vexo_Line_Set_Fax_Marks(1, 2, &m.fax_marks); })
                               << Hex("47 01 00 09");
    // 7 keeps only its low two bits, 3.
    QTest::newRow("trans_kind: two bits")
        << BodyOf<LINE_MSG_Auth_Srv_Trans>([](auto& m)
                                           { Vexo_Line_Set_Trans_Kind(7, &m.trans_kind); })
        << Hex("28 01 00 03");
    QTest::newRow("voice_ind") << BodyOf<LINE_MSG_Fm_Req_Sound>(
                                      [](auto& m) { Vexo_Line_Set_Voice_Ind(5, 2, &m.voice_ind); })
                               << Hex("80 01 00 15");
    QTest::newRow("addrlist_ind") << BodyOf<LINE_MSG_Addr_Close_Session>(
                                         [](auto& m) {
                                             Vexo_Line_Set_Addrlist_Ind(1, 1, 2, 0,
                                                                        &m.addrlist_ind);
                                         })
                                  << Hex("92 01 00 51");
    // 0x1A keeps only its low four bits, 0x0A.
    QTest::newRow("item_kind: four bits")
        << BodyOf<LINE_MSG_Other_4_Ack>([](auto& m)
                                        { Vexo_Line_Set_Item_Kind(0x1A, &m.item_kind); })
        << Hex("A0 01 00 0A");
    // The flag byte carries the first-piece mark as 0x40 and the last-piece mark as 0x80 (0xC0
    // when both, as in the login strings), then the data follows.
    QTest::newRow("flagged piece: first but not last")
        << BodyOf<LINE_MSG_Fax_Up_Cont>(
               [](auto& m) { Vexo_Line_Set_Fax_Content(1, 0, 2, "\x49\x49", &m.fax_content); })
        << Hex("4C 03 00 40 49 49");
    // The 16-bit id 0x0102 goes little-endian as 02 01, the companion 7 as 07 00, then the name
    // with no count byte.
    QTest::newRow("department: id, companion, name")
        << BodyOf<LINE_MSG_Auth_Login_Ack>(
               [](auto& m) { Vexo_Line_Set_Department(0x0102, 7, 2, "hq", &m.department); })
        << Hex("2D 06 00 02 01 07 00 68 71");
    // There is no count byte: after the one code byte, the data runs to the end of the value.
    QTest::newRow("tagged bytes: code, then data")
        << BodyOf<LINE_MSG_Other_5_Ack>([](auto& m)
                                        { Vexo_Line_Set_Item_Data(9, 2, "xy", &m.item_data); })
        << Hex("A1 03 00 09 78 79");
    // Flag 1 is the high bit and count 3 fills the low bits: 0x83.
    QTest::newRow("counted bytes: flag and count, then data")
        << BodyOf<LINE_MSG_Other_9_Ack>(
               [](auto& m)
               {
                   m.entry_b.emplace_back();
                   Vexo_Line_Set_Entry_B(1, 3, "abc", &m.entry_b.back());
               })
        << Hex("11 04 00 83 61 62 63");
    // Two elements go in one body, in the order Pack writes them: tag 0x94 with 0x0201 as 01 02,
    // then tag 0x91 with 0x04030201 as 01 02 03 04.
    QTest::newRow("16-bit and 32-bit values little-endian")
        << BodyOf<LINE_MSG_Addr_Up_Record>(
               [](auto& m)
               {
                   Vexo_Line_Set_LUID(0x0201, &m.LUID);
                   Vexo_Line_Set_Sync_Anchor(0x04030201, &m.sync_anchor);
               })
        << Hex("94 02 00 01 02 91 04 00 01 02 03 04");
}

void TestLineElements::writesValueLayout()
{
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, expected);
    // Comparing hex text puts both byte strings into a failure message.
    QCOMPARE(written.toHex(' '), expected.toHex(' '));
}

void TestLineElements::settersRefuse()
{
    LINE_IE_FLAGGED text;
    // Zero and negative lengths, a null string and a null target are each refused with 0, and none
    // of them sets present.
    QCOMPARE(Vexo_Line_Set_User_Name(0, "", &text), 0);
    QCOMPARE(Vexo_Line_Set_User_Name(-1, "abc", &text), 0);
    QCOMPARE(Vexo_Line_Set_User_Name(3, nullptr, &text), 0);
    QCOMPARE(Vexo_Line_Set_User_Name(3, "abc", nullptr), 0);
    QVERIFY(!text.present);

    // A refusal leaves what was stored before.
    QCOMPARE(Vexo_Line_Set_Fax_Subject(2, "ok", &text), 1);
    // The second call is refused, so data and both piece marks keep what the first call stored.
    QCOMPARE(Vexo_Line_Set_Fax_Subject(0, "", &text), 0);
    QCOMPARE(text.data, std::string("ok"));
    // A string set in one call is stored as a single piece that is both first and last.
    QCOMPARE(text.first_piece, uint8_t(1));
    QCOMPARE(text.last_piece, uint8_t(1));

    LINE_IE_U32 time;
    // All three time setters refuse 0, while the balance setter below accepts 0 into the same kind
    // of element.
    QCOMPARE(Vexo_Line_Set_Time_Up(0, &time), 0);
    QCOMPARE(Vexo_Line_Set_Time_Begin(0, &time), 0);
    QCOMPARE(Vexo_Line_Set_Time_End(0, &time), 0);
    QVERIFY(!time.present);
    QCOMPARE(Vexo_Line_Set_Balance(0, &time), 1);
    QVERIFY(time.present);

    LINE_IE_RAW raw;
    QCOMPARE(Vexo_Line_Set_Caller(0, "x", &raw), 0);
    LINE_IE_NUMBER_STATE number;
    // Zero-length numbers and department names are refused, as is a null target for the segment
    // and fax_ind setters.
    QCOMPARE(Vexo_Line_Set_Number_State(1, 0, 0, 0, "", &number), 0);
    LINE_IE_DEPARTMENT department;
    QCOMPARE(Vexo_Line_Set_Department(1, 0, 0, "", &department), 0);
    QCOMPARE(Vexo_Line_Set_Segment(21, nullptr), 0);
    QCOMPARE(Vexo_Line_Set_Fax_Ind(0, 0, 0, 0, 0, 0, nullptr), 0);
    QVERIFY(!raw.present && !number.present && !department.present);

    // A retry time without an error code is not kept.
    QCOMPARE(Vexo_Line_Set_Number_State(3, 0, 60, 1, "1", &number), 1);
    // Without an error code, ext1 stays clear and retrytime is stored as 0, so packing gives the
    // one-byte form.
    QCOMPARE(number.ext1, uint8_t(0));
    QCOMPARE(number.retrytime, uint32_t(0));
}

void TestLineElements::numberStateIsReadAlongItsChain_data()
{
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("error");
    QTest::addColumn<uint>("retry");
    QTest::addColumn<QByteArray>("number");

    // 03 has no high bit, so everything after it is the number "12".
    QTest::newRow("state only") << Hex("52 03 00 03 31 32") << 1 << 3 << 0 << 0u
                                << QByteArray("12");
    QTest::newRow("state and error")
        << Hex("52 03 00 82 05 39") << 1 << 2 << 5 << 0u << QByteArray("9");
    QTest::newRow("state, error and retry time")
        << Hex("52 07 00 82 85 3C 00 00 00 37") << 1 << 2 << 5 << 60u << QByteArray("7");
    // A value that ends after its state byte gives an empty number, not a failure.
    QTest::newRow("chain without a number")
        << Hex("52 01 00 04") << 1 << 4 << 0 << 0u << QByteArray();
    // 0x82 promises an error byte that a one-byte value cannot hold, so Unpack returns 0.
    QTest::newRow("first extension bit set but L=1")
        << Hex("52 01 00 82") << 0 << 0 << 0 << 0u << QByteArray();
    // 0x85 promises four retry bytes, but only three follow the error byte.
    QTest::newRow("second extension bit set but L=5")
        << Hex("52 05 00 82 85 3C 00 00") << 0 << 0 << 0 << 0u << QByteArray();
}

void TestLineElements::numberStateIsReadAlongItsChain()
{
    QFETCH(QByteArray, element);
    QFETCH(int, result);
    QFETCH(int, state);
    QFETCH(int, error);
    QFETCH(uint, retry);
    QFETCH(QByteArray, number);

    LINE_MSG_Fax_Req_State_Ack msg;
    // Each element is wrapped in a header for group 3, number 8 (0x88, with 0x80 marking an
    // answer) and the end byte 00.
    QCOMPARE(Unpack(Hex("03 01 11 02 00 88") + element + Hex("00"), msg), result);
    if (result == 0)
    {
        // A failed unpack keeps no partial entry.
        QVERIFY(msg.number_state.empty());
        return;
    }
    QCOMPARE(int(msg.number_state.size()), 1);
    const LINE_IE_NUMBER_STATE& entry = msg.number_state.front();
    QCOMPARE(int(entry.state_code), state);
    QCOMPARE(int(entry.error_code), error);
    QCOMPARE(entry.retrytime, uint32_t(retry));
    QCOMPARE(QByteArray::fromStdString(entry.num), number);
}

void TestLineElements::countedShapesTakeOnlyTheCountedBytes()
{
    // Count 2 of 4 data bytes: the rest of the value is skipped.
    LINE_MSG_Fax_Up_Info info;
    // 0x52 holds count 2, conversion 1 and index 2. The two bytes "ti" are taken, and "ff" is
    // passed over to the end of the value.
    QCOMPARE(Unpack(Hex("03 01 11 01 00 05 49 05 00 52 74 69 66 66 00"), info), 1);
    QCOMPARE(int(info.accessory_type.size()), 1);
    QCOMPARE(info.accessory_type[0].acc_len, uint8_t(2));
    QCOMPARE(info.accessory_type[0].acc_convert, uint8_t(1));
    QCOMPARE(info.accessory_type[0].acc_index, uint8_t(2));
    QCOMPARE(info.accessory_type[0].data, std::string("ti"));

    // A count beyond the value fails the message.
    QCOMPARE(Unpack(Hex("03 01 11 01 00 05 49 02 00 A0 74 00"), info), 0);
    LINE_MSG_Other_9_Ack other;
    // Like 0xA0 above, which asks for five data bytes where one follows, 0x05 in element 16 (tag
    // 0x10) counts five bytes where one follows, and the message fails.
    QCOMPARE(Unpack(Hex("06 01 11 01 00 09 10 02 00 05 61 00"), other), 0);
    // Two entries of element 16 are read: flag 1 and count 2 with "ab", then a value 00 whose
    // count is 0.
    QCOMPARE(Unpack(Hex("06 01 11 01 00 09 10 03 00 82 61 62 10 01 00 00 00"), other), 1);
    QCOMPARE(int(other.entry_a.size()), 2);
    QCOMPARE(other.entry_a[0].entry_flag, uint8_t(1));
    QCOMPARE(other.entry_a[0].data, std::string("ab"));
    QCOMPARE(other.entry_a[1].entry_len, uint8_t(0));

    // Department: fewer than 4 bytes fail.
    LINE_MSG_Auth_Department_Info_Ack departments;
    // The department value needs the id and the companion, four bytes; with only three the message
    // fails.
    QCOMPARE(Unpack(Hex("02 01 11 01 00 92 2D 03 00 01 00 02 00"), departments), 0);
}

void TestLineElements::entryLengthIsUnsigned()
{
    // Elements 16 and 17 carry their length unsigned: 0x8000 is a length,
    // where any other element would fail.
    QByteArray message = Hex("06 01 11 01 00 09 10 00 80 03 61 62 63");
    // The length bytes 00 80 read as 0x8000. The value starts with count 3 and "abc", and the 'z'
    // padding makes it exactly 0x8000 bytes long: the four given plus 0x8000 - 4.
    message.append(QByteArray(0x8000 - 4, 'z'));
    message.append('\0');
    LINE_MSG_Other_9_Ack other;
    QCOMPARE(Unpack(message, other), 1);
    QCOMPARE(int(other.entry_a.size()), 1);
    QCOMPARE(other.entry_a[0].data, std::string("abc"));

    // Byte 6 is the element tag. Under tag 0x20 the same length is out of range, so Unpack returns
    // 0.
    message[6] = char(0x20); // the same bytes as a user_ind element fail
    QCOMPARE(Unpack(message, other), 0);
}

void TestLineElements::resultJoinsItsTenBits()
{
    LINE_MSG_Fax_Up_Info_Ack msg;
    // E1 01 reads back as 481 with companion 0, and FF FF as 1023 with companion 63, the reverse
    // of the writing rows.
    QCOMPARE(Unpack(Hex("03 01 11 01 00 85 03 02 00 E1 01 00"), msg), 1);
    QCOMPARE(msg.result.result_code, uint16_t(481));
    QCOMPARE(msg.result.result_aux, uint8_t(0));
    QCOMPARE(Unpack(Hex("03 01 11 01 00 85 03 02 00 FF FF 00"), msg), 1);
    QCOMPARE(msg.result.result_code, uint16_t(1023));
    QCOMPARE(msg.result.result_aux, uint8_t(63));
}

QTEST_GUILESS_MAIN(TestLineElements)
#include "TestLineElements.moc"
