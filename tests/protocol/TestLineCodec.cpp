// The generic message procedure: header, element framing, what a reader
// accepts and refuses, and what a pack refuses.

#include "LineRecordTools.h"

#include <QtTest>

using namespace LineRecordTools;

namespace
{

// An answer header of the fax group: Fax_Info_Ack, call reference 5.
const char* kAnswerHead = "03 01 11 05 00 83";

// The elements of Fax_Info_Ack that the rows below use, present ones only.
QString Describe(const LINE_MSG_Fax_Info_Ack& msg)
{
    // The present elements are listed in a fixed order so that each row compares one string. The
    // size is shown as eight hex digits, which makes the byte order of a 32-bit value visible.
    QStringList parts;
    if (msg.result.present)
        parts << QStringLiteral("result=%1").arg(msg.result.result_code);
    if (msg.fax_seq_id.present)
        parts << QStringLiteral("seq=%1").arg(msg.fax_seq_id.value);
    if (msg.user_name.present)
        parts << QStringLiteral("user='%1'").arg(QString::fromStdString(msg.user_name.data));
    if (msg.caller.present)
        parts << QStringLiteral("caller='%1'").arg(QString::fromStdString(msg.caller.data));
    if (msg.fax_size.present)
        parts << QStringLiteral("size=%1").arg(msg.fax_size.value, 8, 16, QLatin1Char('0'));
    if (!msg.number_state.empty())
    {
        QStringList numbers;
        for (const auto& entry : msg.number_state)
            numbers << QStringLiteral("%1:'%2'")
                           .arg(entry.state_code)
                           .arg(QString::fromStdString(entry.num));
        parts << QStringLiteral("numbers=[%1]").arg(numbers.join(QLatin1Char(' ')));
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

class TestLineCodec : public QObject
{
    Q_OBJECT

private slots:
    void readsBody_data();
    void readsBody();
    void setHeadCutsFieldsToWidth();
    void getHeadReadsTheSixBytes_data();
    void getHeadReadsTheSixBytes();
    void packRefusesWhatDoesNotFit_data();
    void packRefusesWhatDoesNotFit();
    void packWritesOnlyPresentElements();
    void nullArgumentsAreRefused();
    void unpackClearsTheRecordFirst();
};

// Each body follows the six-byte header kAnswerHead. An element is a tag byte, a two-byte
// little-endian length and its value, and a 00 tag ends the body. result is Unpack's return value,
// 1 when accepted and 0 when refused, and read is what Describe shows afterwards.
void TestLineCodec::readsBody_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("read");

    QTest::newRow("header and end mark: 7 bytes") << Hex("00") << 1 << "";
    QTest::newRow("header alone: 6 bytes") << Hex("") << 0 << "";
    QTest::newRow("end mark ends the body, bytes behind it ignored")
        << Hex("00 42 04 00 05 00 00 00 00") << 1 << "";
    // Tag 03 with length 00 02 holds C8 00, which is 200. A known tag as the very last byte is
    // accepted without an end mark, but a single byte after the last element is refused.
    QTest::newRow("known tag as the last byte, no end mark")
        << Hex("03 02 00 C8 00 42") << 1 << "result=200";
    QTest::newRow("known tag with a single byte behind it")
        << Hex("03 02 00 C8 00 42 00") << 0 << "result=200";
    QTest::newRow("last element runs up to the last byte")
        << Hex("03 02 00 C8 00 42 04 00 05 00 00 00") << 0 << "result=200";
    QTest::newRow("element runs past the end") << Hex("42 10 00 05 00 00 00 00") << 0 << "";
    // An unknown tag consumes only its own byte. The 03 is then read as the result tag, with
    // length 00 C8, which is 0xC800 and larger than what remains, so the message is refused.
    QTest::newRow("unknown tag with length 3: the 03 is read as tag 3")
        << Hex("30 03 00 C8 00 00") << 0 << "";
    // After the unknown 30, the 03 02 00 C8 00 bytes read as a whole result element of 200, and 00
    // ends the body.
    QTest::newRow("unknown tag: the bytes behind it are read as elements")
        << Hex("30 03 02 00 C8 00 00") << 1 << "result=200";
    // The size element takes bytes 01 02 03 04 little-endian as 0x04030201 and skips 05 06; then
    // tag 42 gives seq 7.
    QTest::newRow("32-bit value with L=6: first 4 bytes taken, 2 skipped")
        << Hex("4B 06 00 01 02 03 04 05 06 42 04 00 07 00 00 00 00") << 1 << "seq=7 size=04030201";
    // A 32-bit element shorter than four bytes is refused.
    QTest::newRow("32-bit value with L=3") << Hex("4B 03 00 01 02 03 00") << 0 << "";
    // Lengths with the top bit set are refused, whether 0x8000 or 0xFFFF.
    QTest::newRow("length 0x8000") << Hex("43 00 80 00") << 0 << "";
    QTest::newRow("length 0xFFFF") << Hex("43 FF FF 00") << 0 << "";
    QTest::newRow("raw bytes with L=0: present and empty")
        << Hex("43 00 00 00") << 1 << "caller=''";
    // Flagged text needs at least its flag byte; with L=3 the flag C0 is followed by the text
    // "ab".
    QTest::newRow("flagged text with L=0") << Hex("21 00 00 00") << 0 << "";
    QTest::newRow("flagged text: flag byte, then the text")
        << Hex("21 03 00 C0 61 62 00") << 1 << "user='ab'";
    // Each occurrence of tag 52 is appended; its first value byte is the state and the rest is the
    // number.
    QTest::newRow("three occurrences of a repeated element, in arrival order")
        << Hex("52 02 00 03 31 52 02 00 04 32 52 02 00 05 33 00") << 1
        << "numbers=[3:'1' 4:'2' 5:'3']";
    QTest::newRow("second occurrence of a single element replaces the first")
        << Hex("42 04 00 05 00 00 00 42 04 00 06 00 00 00 00") << 1 << "seq=6";
    QTest::newRow("elements in any order")
        << Hex("42 04 00 09 00 00 00 03 02 00 C8 00 00") << 1 << "result=200 seq=9";
}

// The header fields are checked only for rows that have a body, so the header-alone row, which
// Unpack refuses, is not held to them.
void TestLineCodec::readsBody()
{
    QFETCH(QByteArray, body);
    QFETCH(int, result);
    QFETCH(QString, read);

    LINE_MSG_Fax_Info_Ack msg;
    QCOMPARE(Unpack(Hex(kAnswerHead) + body, msg), result);
    QCOMPARE(Describe(msg), read);
    if (body.isEmpty())
        return;
    // Bytes 05 00 give call reference 5, and 0x83 splits into a response bit of 1 and message type
    // 3.
    QCOMPARE(msg.head.pro_ind, uint8_t(3));
    QCOMPARE(msg.head.callref, uint16_t(5));
    QCOMPARE(msg.head.rsp_flag, uint8_t(1));
    QCOMPARE(msg.head.msg_type, uint8_t(3));
}

void TestLineCodec::setHeadCutsFieldsToWidth()
{
    LINE_MSG_Auth_Heartbeat msg;
    // Values wider than their fields are cut: the options 0x31 and 0x21 both come out as 1, the
    // response 3 as 1, and 0x85 as type 5. Packing then shows version 1 and both option nibbles
    // together in one byte, 0x11.
    QCOMPARE(Vexo_Line_Set_Head(0x1234, 2, 0x31, 1, 0x21, 3, 0x85, &msg.head), 0);
    QCOMPARE(msg.head.head_opt_lo, uint8_t(1));
    QCOMPARE(msg.head.head_opt_hi, uint8_t(1));
    QCOMPARE(msg.head.rsp_flag, uint8_t(1));
    QCOMPARE(msg.head.msg_type, uint8_t(5));
    QCOMPARE(Pack(msg).toHex(' '), QByteArray("02 01 11 34 12 85 00"));
    // A null header is refused with 1, where success is 0.
    QCOMPARE(Vexo_Line_Set_Head(1, 2, 1, 1, 1, 0, 1, nullptr), 1);
}

// The header alone is read from as few as its six bytes; anything shorter
// leaves the record untouched.
void TestLineCodec::getHeadReadsTheSixBytes_data()
{
    // fields lists the header values in the order named; all 9s mean the record was left as
    // preset.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("fields"); // pro opt_lo ver opt_hi ref rsp type
    QTest::newRow("fax answer") << Hex(kAnswerHead) << true << "3 1 1 1 5 1 3";
    // Every bit set reads as pro 255, option nibbles of 15, version 255, reference 65535, response
    // 1 and type 127.
    QTest::newRow("header only, every bit")
        << Hex("FF FF FF FF FF FF") << true << "255 15 255 15 65535 1 127";
    QTest::newRow("request, high call reference")
        << Hex("05 01 21 34 12 05 00") << true << "5 1 1 2 4660 0 5";
    QTest::newRow("five bytes") << Hex("03 01 11 05 00") << false << "9 9 9 9 9 9 9";
    QTest::newRow("empty") << QByteArray() << false << "9 9 9 9 9 9 9";
}

void TestLineCodec::getHeadReadsTheSixBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, read);
    QFETCH(QString, fields);
    LINE_MSG_HEAD head;
    // The record is preset to 9s so that a refused read shows it untouched. rsp_flag is set
    // directly because Set_Head would keep only one bit of it.
    Vexo_Line_Set_Head(9, 9, 9, 9, 9, 0, 9, &head);
    head.rsp_flag = 9;
    QCOMPARE(Vexo_Line_Get_Head(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                int32_t(bytes.size()), &head),
             read);
    QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                 .arg(head.pro_ind)
                 .arg(head.head_opt_lo)
                 .arg(head.head_ver)
                 .arg(head.head_opt_hi)
                 .arg(head.callref)
                 .arg(head.rsp_flag)
                 .arg(head.msg_type),
             fields);
    // A null buffer or a null record is refused even with six bytes available.
    QVERIFY(!Vexo_Line_Get_Head(nullptr, 6, &head));
    QVERIFY(!Vexo_Line_Get_Head(reinterpret_cast<const uint8_t*>("\x03\x01\x11\x05\x00\x83"), 6,
                                nullptr));
}

void TestLineCodec::packRefusesWhatDoesNotFit_data()
{
    // capacity is the buffer size given to pack, and written is the expected byte count, where 0
    // means refused.
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("written");

    // Auth_Quit is 11 bytes: header, 02 01 00 15, end mark.
    QTest::newRow("below a header and end mark") << 6 << 0;
    QTest::newRow("header and end mark only") << 7 << 0;
    QTest::newRow("one byte short of the end mark") << 10 << 0;
    QTest::newRow("exactly the message") << 11 << 11;
    QTest::newRow("the client's send capacity") << int(LINE_PACK_CAPACITY) << 11;
}

void TestLineCodec::packRefusesWhatDoesNotFit()
{
    QFETCH(int, capacity);
    QFETCH(int, written);

    LINE_MSG_Auth_Quit msg;
    SetClientHead(msg, 1);
    Vexo_Line_Set_Segment(LINE_SEGMENT_LAST, &msg.segment_ind);
    // The buffer runs 8 bytes past the capacity and is filled with 0xEE, so the loop below catches
    // any write beyond the capacity, even on a refused pack.
    std::vector<uint8_t> buffer(size_t(capacity) + 8, 0xEE);
    QCOMPARE(Vexo_Line_Pack_Msg_Auth_Quit(buffer.data(), capacity, &msg), written);
    for (size_t i = size_t(capacity); i < buffer.size(); ++i)
        QCOMPARE(buffer[i], uint8_t(0xEE));
}

void TestLineCodec::packWritesOnlyPresentElements()
{
    LINE_MSG_Fax_Info_Ack msg;
    SetClientHead(msg, 5, 1);
    // A record with no elements set packs to just the header and end mark, 7 bytes.
    QCOMPARE(Pack(msg).toHex(' '), QByteArray("03 01 11 05 00 83 00"));

    // A text that no reader could take back (its length would turn negative)
    // is refused, whatever the capacity.
    LINE_MSG_Auth_Upgrade_Info_Ack big;
    SetClientHead(big, 5, 1);
    // A text of 0x8000 bytes needs a length with the top bit set, which the reader rows above
    // refuse.
    const std::string text(0x8000, 'x');
    Vexo_Line_Set_Upgrade_Info(1, 1, int32_t(text.size()), text.data(), &big.upgrade_info);
    QCOMPARE(Pack(big, 0x10000).size(), 0);
}

void TestLineCodec::nullArgumentsAreRefused()
{
    // Each pack or unpack call with a null buffer, a null record or a negative length must return
    // 0. Clear with null is expected simply to return.
    LINE_MSG_Auth_Quit msg;
    uint8_t buffer[32] = {};
    QCOMPARE(Vexo_Line_Pack_Msg_Auth_Quit(buffer, 32, nullptr), 0);
    QCOMPARE(Vexo_Line_Pack_Msg_Auth_Quit(nullptr, 32, &msg), 0);
    QCOMPARE(Vexo_Line_Unpack_Msg_Auth_Quit(nullptr, 32, &msg), 0);
    QCOMPARE(Vexo_Line_Unpack_Msg_Auth_Quit(buffer, 32, nullptr), 0);
    QCOMPARE(Vexo_Line_Unpack_Msg_Auth_Quit(buffer, -5, &msg), 0);
    Vexo_Line_Clear_Msg_Auth_Quit(nullptr);
}

void TestLineCodec::unpackClearsTheRecordFirst()
{
    // The record starts with its elements filled in; after unpacking, only the result is present,
    // so Unpack clears the record before reading.
    LINE_MSG_Fax_Info_Ack msg = Filled<LINE_MSG_Fax_Info_Ack>();
    QCOMPARE(Unpack(Hex(kAnswerHead) + Hex("03 02 00 C8 00 00"), msg), 1);
    QCOMPARE(Describe(msg), QString("result=200"));
    QVERIFY(!msg.fax_ind.present);
    QVERIFY(msg.country_info.data.empty());

    // Clear resets the header as well as the presence of elements.
    Vexo_Line_Clear_Msg_Fax_Info_Ack(&msg);
    QCOMPARE(msg.head.callref, uint16_t(0));
    QVERIFY(!msg.result.present);
}

QTEST_GUILESS_MAIN(TestLineCodec)
#include "TestLineCodec.moc"
