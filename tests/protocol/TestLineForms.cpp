// The 70 message forms: group, number and element order of each as
// documented, the documented byte strings, and a pack/unpack round trip of
// every form with every element present.

#include "LineRecordTools.h"

#include <QtTest>

using namespace LineRecordTools;

namespace
{

// "group/number: tags in encoding order"; a tag with * repeats (the filled
// records carry three entries).
const char* DocumentedLayout(const QString& form)
{
    // Each value is group/number followed by the tags in the order Pack writes them. Requests
    // start with tag 2 (the segment element) and answers with tag 3 (the result, read back as
    // result_code in the login answer).
    static const QHash<QString, const char*> layouts = {
        {"Auth_Login", "2/1: 2 41 32 33 34"},
        {"Auth_Login_Ack", "2/1: 3 41 32 36 37 45 38"},
        {"Auth_Quit", "2/2: 2"},
        {"Auth_Quit_Ack", "2/2: 3"},
        {"Auth_Modify_Pass", "2/3: 2 34 35"},
        {"Auth_Modify_Pass_Ack", "2/3: 3"},
        {"Auth_Upgrade_Info", "2/4: 2 41"},
        {"Auth_Upgrade_Info_Ack", "2/4: 3 41 42"},
        {"Auth_Heartbeat", "2/5: 2"},
        {"Auth_Heartbeat_Ack", "2/5: 3"},
        {"Auth_Cli_Trans", "2/16: 2 39"},
        {"Auth_Cli_Trans_Ack", "2/16: 3"},
        {"Auth_Srv_Trans", "2/17: 2 38 40 43"},
        {"Auth_Srv_Trans_Ack", "2/17: 3"},
        {"Auth_Department_Info", "2/18: 2"},
        {"Auth_Department_Info_Ack", "2/18: 3 45*"},
        {"Auth_Balance_Info", "2/19: 2"},
        {"Auth_Balance_Info_Ack", "2/19: 3 38"},
        {"Fax_Server_Seq", "3/1: 2 64 65"},
        {"Fax_Server_Seq_Ack", "3/1: 3 64 65"},
        {"Fax_Pool_List", "3/2: 2 64 65"},
        {"Fax_Pool_List_Ack", "3/2: 3 64 66*"},
        {"Fax_Info", "3/3: 2 64 66"},
        {"Fax_Info_Ack", "3/3: 3 64 66 44 33 69 70 77 71 67 74 75 78 79 80 81 82* 96 97 98 99 "
                         "100 101 102 103 83 104 105"},
        {"Fax_Req_Cont", "3/4: 2 64 66"},
        {"Fax_Req_Cont_Ack", "3/4: 3 64 66 76"},
        {"Fax_Up_Info", "3/5: 2 64 69 73* 71 67 68* 74 78 75 96 97 98 99 104 105"},
        {"Fax_Up_Info_Ack", "3/5: 3 64"},
        {"Fax_Up_Cont", "3/6: 2 64 76"},
        {"Fax_Up_Cont_Ack", "3/6: 3 64 66"},
        {"Fax_Req_Operate", "3/7: 2 64 66*"},
        {"Fax_Req_Operate_Ack", "3/7: 3 64 66*"},
        {"Fax_Req_State", "3/8: 2 64 66"},
        {"Fax_Req_State_Ack", "3/8: 3 64 66 70 81 82* 96 97 98 99 100 101 102 103 83"},
        {"Fax_9", "3/9: 2 64"},
        {"Fax_9_Ack", "3/9: 3 64"},
        {"Fax_Process", "3/10: 3"},
        {"Fm_Req_Sound", "4/1: 2 128"},
        {"Fm_Req_Sound_Ack", "4/1: 3 128 129"},
        {"Fm_Set_Sound", "4/2: 2 128 129"},
        {"Fm_Set_Sound_Ack", "4/2: 3"},
        {"Fm_Country_Info", "4/3: 2"},
        {"Fm_Country_Info_Ack", "4/3: 3 96*"},
        {"Fm_Province_Info", "4/4: 2 96"},
        {"Fm_Province_Info_Ack", "4/4: 3 96 97*"},
        {"Fm_City_Info", "4/5: 2 96 97"},
        {"Fm_City_Info_Ack", "4/5: 3 96 97 98*"},
        {"Fm_Vocation_Info", "4/6: 2"},
        {"Fm_Vocation_Info_Ack", "4/6: 3 99*"},
        {"Fm_People_Count", "4/7: 2 96 97 98 99"},
        {"Fm_People_Count_Ack", "4/7: 3 96 97 98 99 100"},
        {"Addr_Swap_Sync_Anchors", "5/1: 2 146 144"},
        {"Addr_Swap_Sync_Anchors_Ack", "5/1: 3 146 144"},
        {"Addr_Init_Session", "5/2: 2 146 144 147"},
        {"Addr_Init_Session_Ack", "5/2: 3 146 144 147"},
        {"Addr_Up_Record", "5/3: 2 146 148 145 150"},
        {"Addr_Up_Record_Ack", "5/3: 3 148 145 150"},
        {"Addr_Down_Record", "5/4: 2 146 148 149 145 150"},
        {"Addr_Down_Record_Ack", "5/4: 3 149 148"},
        {"Addr_Close_Session", "5/5: 2 146 145"},
        {"Addr_Close_Session_Ack", "5/5: 3 146 145"},
        {"Other_1_Ack", "6/1: 3"},
        {"Other_2", "6/2: 2 160 163"},
        {"Other_3_Ack", "6/3: 3 160 163"},
        {"Other_4_Ack", "6/4: 3 160"},
        {"Other_5_Ack", "6/5: 3 160 163 161"},
        {"Other_6", "6/6: 2 160 162"},
        {"Other_7", "6/7: 2 41 32 33 34"},
        {"Other_8", "6/8: 2 160 67 68* 78"},
        {"Other_9_Ack", "6/9: 3 32 16* 17*"},
    };
    // An unknown form gives an empty string, which no layout built by LayoutOf can equal.
    return layouts.value(form, "");
}

// Rebuilds the layout as text from packed bytes, so that it can be compared with the documented
// string.
QString LayoutOf(const QByteArray& packed)
{
    QStringList tags;
    for (int tag : WireTags(packed))
        tags << QString::number(tag);
    // Byte 0 is the group and byte 5 is the message number; masking with 0x7F drops the answer
    // flag, so 0x81 reads as 1.
    return QStringLiteral("%1/%2: %3")
        .arg(uint8_t(packed[0]))
        .arg(uint8_t(packed[5]) & 0x7F)
        .arg(tags.join(QLatin1Char(' ')));
}

QString ExpandRepeats(const QString& layout)
{
    QString expanded = layout;
    static const QRegularExpression repeated(QStringLiteral("(\\d+)\\*"));
    // Each starred tag is replaced by three copies of its number, so "3 45*" becomes "3 45 45 45".
    return expanded.replace(repeated, QStringLiteral("\\1 \\1 \\1"));
}

// Packs a filled record, unpacks it into a fresh one: the tag of the first
// element that did not survive (0 when all did, -1 for the header), and
// whether packing the result again gives the same bytes.
template <class Msg> void RoundTrip(const QString& name)
{
    // Filled is given the length of the name, so the seed differs between most forms.
    const Msg sent = Filled<Msg>(name.size());
    const QByteArray packed = Pack(sent);
    Msg received;
    // The result is stored in the row rather than checked here, so that everyForm reports each
    // failing form by its name.
    const int32_t result = Unpack(packed, received);
    // The last column packs the received record again; equal bytes show that nothing read was lost
    // or reordered.
    QTest::newRow(qPrintable(name))
        << LayoutOf(packed) << ExpandRepeats(DocumentedLayout(name)) << result
        << FirstDifference(sent, received) << (Pack(received) == packed);
}

} // namespace

class TestLineForms : public QObject
{
    Q_OBJECT

private slots:
    void everyForm_data();
    void everyForm();
    void documentedRequests_data();
    void documentedRequests();
    void loginAnswerWithResultAndBalanceOnly();
    void repeatedElementsKeepArrivalOrder();
    void emptyListsAreAccepted();
    void addressBookAnswers();
};

void TestLineForms::everyForm_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("documented");
    QTest::addColumn<int>("unpacked");
    QTest::addColumn<int>("firstDifference");
    QTest::addColumn<bool>("repacksAlike");

// LINE_FOR_EACH_FORM applies the macro to each form name, so each form gets one round-trip row
// named after it. The macro is undefined right after.
#define LINE_ROUND_TRIP_ROW(Name) RoundTrip<LINE_MSG_##Name>(QStringLiteral(#Name));
    LINE_FOR_EACH_FORM(LINE_ROUND_TRIP_ROW)
#undef LINE_ROUND_TRIP_ROW
}

void TestLineForms::everyForm()
{
    QFETCH(QString, layout);
    QFETCH(QString, documented);
    QFETCH(int, unpacked);
    QFETCH(int, firstDifference);
    QFETCH(bool, repacksAlike);

    // The packed tags must match the documented order exactly, including three copies of each
    // repeated tag.
    QCOMPARE(layout, documented);
    QCOMPARE(unpacked, 1);
    QCOMPARE(firstDifference, 0);
    QVERIFY(repacksAlike);
}

void TestLineForms::documentedRequests_data()
{
    QTest::addColumn<QByteArray>("packed");
    QTest::addColumn<QByteArray>("expected");

    {
        // The login sends a segment, a version, user_ind, an account name and a 32-character
        // digest.
        LINE_MSG_Auth_Login login;
        SetClientHead(login, 1);
        const char* digest = "0123456789ABCDEF0123456789ABCDEF";
        Vexo_Line_Set_Segment(LINE_SEGMENT_LAST, &login.segment_ind);
        Vexo_Line_Set_Version(3, "1.0", &login.version);
        Vexo_Line_Set_User_Ind(0, 3, 0, &login.user_ind);
        Vexo_Line_Set_User_Name(3, "abc", &login.user_name);
        Vexo_Line_Set_Password(32, digest, &login.password);
        // Tag 0x29 (41) carries the flag byte C0 and "1.0". Tag 0x22 (34) has length 0x21 = 33:
        // one flag byte plus the 32 digest characters, which are appended unchanged before the end
        // byte.
        QTest::newRow("Auth_Login with version 1.0, account abc and a digest")
            << Pack(login)
            << Hex("02 01 11 01 00 01 02 01 00 15 29 04 00 C0 31 2E 30 20 01 00 18 "
                   "21 04 00 C0 61 62 63 22 21 00 C0") +
                   QByteArray(digest) + Hex("00");
    }
    {
        LINE_MSG_Auth_Quit quit;
        SetClientHead(quit, 2);
        Vexo_Line_Set_Segment(LINE_SEGMENT_LAST, &quit.segment_ind);
        // Six header bytes, the four-byte segment element and the end byte make 11.
        QTest::newRow("Auth_Quit: 11 bytes")
            << Pack(quit) << Hex("02 01 11 02 00 02 02 01 00 15 00");
    }
    {
        // The department request fills its own header: version 0, options
        // 1 and 0, no call reference.
        LINE_MSG_Auth_Department_Info department;
        // Version 0 fills byte 1, options 1 and 0 give byte 2 the value 01, call reference 0 fills
        // bytes 3 and 4, and 18 is the message number 0x12.
        Vexo_Line_Set_Head(0, LINE_PRO_AUTH, 1, 0, 0, 0, 18, &department.head);
        Vexo_Line_Set_Segment(LINE_SEGMENT_LAST, &department.segment_ind);
        QTest::newRow("Auth_Department_Info with its own header")
            << Pack(department) << Hex("02 00 01 00 00 12 02 01 00 15 00");
    }
    {
        LINE_MSG_Fax_Req_State state;
        SetClientHead(state, 3);
        Vexo_Line_Set_Segment(LINE_SEGMENT_LAST, &state.segment_ind);
        // Only the pool is set; the fax id 5 follows as tag 0x42 (66) with a 32-bit little-endian
        // value.
        Vexo_Line_Set_Fax_Ind(0, 0, 0, 0, 1, 0, &state.fax_ind);
        Vexo_Line_Set_Fax_Seq_Id(5, &state.fax_seq_id);
        QTest::newRow("Fax_Req_State for pool 1 and fax 5")
            << Pack(state)
            << Hex("03 01 11 03 00 08 02 01 00 15 40 02 00 40 00 42 04 00 05 00 00 00 00");
    }
    {
        LINE_MSG_Fax_Req_Operate operate;
        SetClientHead(operate, 4);
        Vexo_Line_Set_Segment(LINE_SEGMENT_LAST, &operate.segment_ind);
        // The last fax_ind field 4 joins the pool bit in the first byte as 0x44.
        Vexo_Line_Set_Fax_Ind(0, 0, 0, 0, 1, 4, &operate.fax_ind);
        // Each id adds its own element. 300 is 0x12C, written 2C 01 00 00, and 0x01020304 is
        // written 04 03 02 01; the elements come out in the order they were added.
        for (uint32_t id : {7u, 300u, 0x01020304u})
        {
            operate.fax_seq_id.emplace_back();
            Vexo_Line_Set_Fax_Seq_Id(id, &operate.fax_seq_id.back());
        }
        QTest::newRow("Fax_Req_Operate for three faxes, in list order")
            << Pack(operate)
            << Hex("03 01 11 04 00 07 02 01 00 15 40 02 00 44 00 42 04 00 07 00 00 00 "
                   "42 04 00 2C 01 00 00 42 04 00 04 03 02 01 00");
    }
    {
        LINE_MSG_Fm_Vocation_Info vocation;
        SetClientHead(vocation, 5);
        Vexo_Line_Set_Segment(LINE_SEGMENT_LAST, &vocation.segment_ind);
        QTest::newRow("Fm_Vocation_Info: 11 bytes")
            << Pack(vocation) << Hex("04 01 11 05 00 06 02 01 00 15 00");
    }
}

void TestLineForms::documentedRequests()
{
    QFETCH(QByteArray, packed);
    QFETCH(QByteArray, expected);
    QCOMPARE(packed.toHex(' '), expected.toHex(' '));
}

void TestLineForms::loginAnswerWithResultAndBalanceOnly()
{
    LINE_MSG_Auth_Login_Ack ack;
    // Result 200 is C8 00, and balance tag 0x26 (38) carries 0x2710 = 10000; no other element is
    // sent.
    QCOMPARE(Unpack(Hex("02 01 11 01 00 81 03 02 00 C8 00 26 04 00 10 27 00 00 00"), ack), 1);
    QCOMPARE(ack.result.result_code, uint16_t(200));
    QCOMPARE(ack.balance.value, uint32_t(10000));
    // Elements that did not arrive stay not present and keep zero fields, such as market_ind.
    QVERIFY(!ack.corp_name.present);
    QVERIFY(!ack.user_ind.present);
    QCOMPARE(ack.user_ind.market_ind, uint8_t(0));
}

void TestLineForms::repeatedElementsKeepArrivalOrder()
{
    LINE_MSG_Auth_Department_Info_Ack departments;
    // The ids arrive as 3, 1, 2 with names A, B, C; the list follows arrival order, not id order.
    QCOMPARE(Unpack(Hex("02 01 11 01 00 92 03 02 00 C8 00 "
                        "2D 05 00 03 00 00 00 41 2D 05 00 01 00 00 00 42 "
                        "2D 05 00 02 00 00 00 43 00"),
                    departments),
             1);
    QCOMPARE(int(departments.department.size()), 3);
    QCOMPARE(departments.department[0].dept_name + departments.department[1].dept_name +
                 departments.department[2].dept_name,
             std::string("ABC"));
    QCOMPARE(departments.department[0].dept_id, uint16_t(3));

    // Numbers interleaved with other elements still come in arrival order.
    LINE_MSG_Fax_Info_Ack info;
    // Three number_state elements (tag 0x52) are split by the result and by tag 0x4A. Each one
    // still appends to the same list in the order it came.
    QCOMPARE(Unpack(Hex("03 01 11 01 00 83 52 02 00 01 31 03 02 00 C8 00 52 02 00 02 32 "
                        "4A 02 00 03 00 52 02 00 03 33 00"),
                    info),
             1);
    QCOMPARE(int(info.number_state.size()), 3);
    for (int i = 0; i < 3; ++i)
    {
        QCOMPARE(int(info.number_state[size_t(i)].state_code), i + 1);
        QCOMPARE(info.number_state[size_t(i)].num, std::to_string(i + 1));
    }
    QCOMPARE(info.fax_pages.value, uint16_t(3));

    // Forty cities, country and province once.
    QByteArray cities = Hex("04 01 11 01 00 85 03 02 00 C8 00 60 03 00 C0 43 4E 61 03 00 C0 47 44");
    // Country (0x60) and province (0x61) come once. Each city element (0x62) holds the flag C0 and
    // a two-digit name, from "10" to "49".
    for (int i = 0; i < 40; ++i)
        cities += Hex("62 03 00 C0") + QByteArray::number(10 + i);
    cities += Hex("00");
    LINE_MSG_Fm_City_Info_Ack city;
    QCOMPARE(Unpack(cities, city), 1);
    QCOMPARE(int(city.city_info.size()), 40);
    QCOMPARE(city.city_info.front().data, std::string("10"));
    QCOMPARE(city.city_info.back().data, std::string("49"));
    QCOMPARE(city.country_info.data, std::string("CN"));
    QCOMPARE(city.province_info.data, std::string("GD"));
}

void TestLineForms::emptyListsAreAccepted()
{
    LINE_MSG_Fax_Pool_List_Ack pool;
    // Only the result and fax_ind are sent, so the fax id list stays empty and the message still
    // succeeds; 40 00 reads as pool type 1.
    QCOMPARE(Unpack(Hex("03 01 11 01 00 82 03 02 00 C8 00 40 02 00 40 00 00"), pool), 1);
    QVERIFY(pool.fax_seq_id.empty());
    QCOMPARE(pool.fax_ind.pool_type, uint8_t(1));

    LINE_MSG_Fm_Country_Info_Ack countries;
    // An answer that carries only its result gives an empty country list.
    QCOMPARE(Unpack(Hex("04 01 11 01 00 83 03 02 00 C8 00 00"), countries), 1);
    QVERIFY(countries.country_info.empty());
}

void TestLineForms::addressBookAnswers()
{
    LINE_MSG_Addr_Swap_Sync_Anchors_Ack anchors;
    QCOMPARE(Unpack(Hex("05 01 11 01 00 81 03 02 00 C8 00 90 04 00 07 00 00 00 00"), anchors), 1);
    QVERIFY(anchors.al_sync_id.present);
    QCOMPARE(anchors.al_sync_id.value, uint32_t(7));
    // The same record is used again. An element missing from the second message reads as not
    // present and 0, so nothing from the earlier call is kept.
    QCOMPARE(Unpack(Hex("05 01 11 01 00 81 03 02 00 C8 00 00"), anchors), 1);
    QVERIFY(!anchors.al_sync_id.present);
    QCOMPARE(anchors.al_sync_id.value, uint32_t(0));

    LINE_MSG_Addr_Down_Record record;
    // LUID (0x94) and the record index (0x95) arrive without the record data element (150), so
    // record_data stays absent.
    QCOMPARE(
        Unpack(Hex("05 01 11 01 00 84 02 01 00 15 94 02 00 01 00 95 04 00 01 00 00 00 00"), record),
        1);
    QVERIFY(!record.record_data.present);
    QCOMPARE(record.LUID.value, uint16_t(1));
    QCOMPARE(record.record_index.value, uint32_t(1));
}

QTEST_GUILESS_MAIN(TestLineForms)
#include "TestLineForms.moc"
