/*
 * Tests the static helpers and record conversions of CObjFaxInfoDB without opening a store. List
 * ids are built from a local id plus a fixed offset per pool, and the pool and local id can be
 * recovered from them. Image paths are built under per-pool folders. Number lists and attachment
 * lists are joined into text and split back. Received, created, sent and marketing records are
 * converted to and from the common FAX_INFO_LOCAL form and must come back with the same fields.
 * Hex builds exact byte strings, so multi-byte texts can be tested whatever the source file's
 * encoding.
 */
#include "CObjFaxInfoDB.h"

#include <QtTest>

using Strings = std::vector<std::string>;
// Lets Strings be a QTest data column, as addColumn<Strings> and QFETCH require.
Q_DECLARE_METATYPE(Strings)

static std::string Hex(const char* hex)
{
    // The literal is read two hex digits per byte, so the tests can hold byte sequences that are
    // not UTF-8.
    return QByteArray::fromHex(hex).toStdString();
}

class TestFaxRecords : public QObject
{
    Q_OBJECT
private slots:
    void listIds_data();
    void listIds();
    void poolOfListId_data();
    void poolOfListId();
    void unknownPoolGivesNoId();
    void imagePaths_data();
    void imagePaths();
    void splitNumbers_data();
    void splitNumbers();
    void attachmentsSurviveJoinAndSplit_data();
    void attachmentsSurviveJoinAndSplit();
    void attachmentTextEndingInALeadByte();
    void receivedFaxKeepsItsStateThroughTheLocalForm();
    void localFormWithoutRecipientsGivesState0();
    void createdFaxThroughTheLocalForm();
    void sentAndMarketingFaxesThroughTheLocalForm();
};

// Worked offsets. Received ids stay as they are, so 42 becomes 42. Sent adds 100000000, so 5
// becomes 100000005. Marketing adds 200000000, so 7 becomes 200000007. Created adds 400000000, so
// 1 becomes 400000001. The received pool's top, 99999999, must not spill into the sent range.
void TestFaxRecords::listIds_data()
{
    QTest::addColumn<uint>("localId");
    QTest::addColumn<int>("pool");
    QTest::addColumn<uint>("listId");
    QTest::newRow("received") << 42u << int(POOL_RECV) << 42u;
    QTest::newRow("sent") << 5u << int(POOL_SEND) << 100000005u;
    QTest::newRow("marketing") << 7u << int(POOL_MARKET) << 200000007u;
    QTest::newRow("created") << 1u << int(POOL_CREATE) << 400000001u;
    QTest::newRow("modem range top") << 99999999u << int(POOL_RECV) << 99999999u;
}

void TestFaxRecords::listIds()
{
    QFETCH(uint, localId);
    QFETCH(int, pool);
    QFETCH(uint, listId);
    // A round trip: the list id, the pool read back from it, and the local id taken back out must
    // all match the row.
    QCOMPARE(uint(CObjFaxInfoDB::ToPoolSeq(localId, pool)), listId);
    QCOMPARE(CObjFaxInfoDB::PoolOfSeq(listId), pool);
    QCOMPARE(uint(CObjFaxInfoDB::FromPoolSeq(listId, pool)), localId);
}

// Pool boundaries fall on each multiple of 100000000. Everything from 400000000 up to the largest
// 32-bit value is pool 4.
void TestFaxRecords::poolOfListId_data()
{
    QTest::addColumn<uint>("listId");
    QTest::addColumn<int>("pool");
    QTest::newRow("99999999") << 99999999u << 0;
    QTest::newRow("100000000") << 100000000u << 1;
    QTest::newRow("299999999") << 299999999u << 2;
    QTest::newRow("300000000") << 300000000u << 3;
    QTest::newRow("400000000") << 400000000u << 4;
    QTest::newRow("largest") << 4294967295u << 4;
}

void TestFaxRecords::poolOfListId()
{
    QFETCH(uint, listId);
    QFETCH(int, pool);
    QCOMPARE(CObjFaxInfoDB::PoolOfSeq(listId), pool);
}

void TestFaxRecords::unknownPoolGivesNoId()
{
    // An unknown pool, here 7 or -1, gives 0 in both directions instead of an id.
    QCOMPARE(CObjFaxInfoDB::ToPoolSeq(5, 7), 0u);
    QCOMPARE(CObjFaxInfoDB::ToPoolSeq(5, -1), 0u);
    QCOMPARE(CObjFaxInfoDB::FromPoolSeq(100000005, 7), 0u);
}

// Each path is the user folder, then the pool's folder, then the id padded to ten digits, then
// .tif. The largest 32-bit id fills all ten digits. Pool 3 and unknown pools get no folder. Id 0
// gives the folder with no file name.
void TestFaxRecords::imagePaths_data()
{
    QTest::addColumn<uint>("id");
    QTest::addColumn<int>("pool");
    QTest::addColumn<QString>("path");
    QTest::newRow("created") << 12u << int(POOL_CREATE) << "CreateFile/0000000012.tif";
    QTest::newRow("received") << 42u << int(POOL_RECV) << "ModemFile/0000000042.tif";
    QTest::newRow("sent") << 3u << int(POOL_SEND) << "SendFile/0000000003.tif";
    QTest::newRow("marketing") << 3u << int(POOL_MARKET) << "MarketFile/0000000003.tif";
    QTest::newRow("conversion pool has no folder") << 12u << int(POOL_COV) << "0000000012.tif";
    QTest::newRow("unknown pool has no folder") << 12u << 9 << "0000000012.tif";
    QTest::newRow("largest id") << 4294967295u << int(POOL_CREATE) << "CreateFile/4294967295.tif";
    QTest::newRow("id 0 is the folder alone") << 0u << int(POOL_SEND) << "SendFile/";
}

void TestFaxRecords::imagePaths()
{
    QFETCH(uint, id);
    QFETCH(int, pool);
    QFETCH(QString, path);
    // The folder need not exist, since only the returned text is compared. It ends in '/' so the
    // relative path is appended directly.
    CObjFaxInfoDB db("/nowhere/users/u/");
    QCOMPARE(QString::fromStdString(db.GetFaxFilePath(id, pool)), "/nowhere/users/u/" + path);
}

void TestFaxRecords::splitNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("numbers");
    // Angle brackets and empty pieces are dropped, so "<>;;" and "" both give no numbers.
    QTest::newRow("stored form") << "<123>;<456>;" << QStringList{"123", "456"};
    QTest::newRow("plain list") << "123;456" << QStringList{"123", "456"};
    QTest::newRow("only separators") << "<>;;" << QStringList{};
    QTest::newRow("empty") << "" << QStringList{};
}

void TestFaxRecords::splitNumbers()
{
    QFETCH(QString, text);
    QFETCH(QStringList, numbers);
    Strings out;
    CObjFaxInfoDB::SplitNumbers(text.toStdString(), out);
    QStringList got;
    for (const std::string& number : out)
        got << QString::fromStdString(number);
    QCOMPARE(got, numbers);

    Strings list;
    for (const QString& number : numbers)
        list.push_back(number.toStdString());
    Strings back;
    // Joining the expected list and splitting it again must give the same list, whatever form the
    // input text had.
    CObjFaxInfoDB::SplitNumbers(CObjFaxInfoDB::JoinNumbers(list), back);
    QCOMPARE(back, list);
}

// Attachment paths are joined with '|' as the separator. A two-byte character whose trail byte
// equals '|' or '\' must not split a path or be taken as an escape.
void TestFaxRecords::attachmentsSurviveJoinAndSplit_data()
{
    QTest::addColumn<Strings>("paths");
    QTest::newRow("none") << Strings{};
    QTest::newRow("ascii") << Strings{"/home/u/a.doc", "/home/u/b.pdf"};
    // 亅 is 81 7C and 乗 is 81 5C: their second bytes are '|' and '\'.
    QTest::newRow("second byte 0x7C") << Strings{Hex("2f646f63732f817c2e646f63"), "/b.pdf"};
    QTest::newRow("second byte 0x5C") << Strings{Hex("2f817c815c2f612e706466")};
    // The first path ends in such a character right before the separator, and the second path is
    // that character alone.
    QTest::newRow("0x7C character ends the path")
        << Strings{Hex("2f61c47c"), Hex("c47c"), "/c.tif"};
}

void TestFaxRecords::attachmentsSurviveJoinAndSplit()
{
    QFETCH(Strings, paths);
    const std::string text = CObjFaxInfoDB::JoinAttachments(paths);
    Strings back;
    CObjFaxInfoDB::SplitAttachments(text, back);
    QCOMPARE(back, paths);
}

void TestFaxRecords::attachmentTextEndingInALeadByte()
{
    // A text cut inside a character keeps what is there and reads no further.
    Strings back;
    // A lead byte 0x81 with no trail byte at the end of the text is kept as it is, and splitting
    // stops there.
    CObjFaxInfoDB::SplitAttachments("/a.doc|/b" + Hex("81"), back);
    QCOMPARE(back, (Strings{"/a.doc", "/b" + Hex("81")}));
}

void TestFaxRecords::receivedFaxKeepsItsStateThroughTheLocalForm()
{
    FAX_INFO_RECV recv;
    recv.fax_seq_id = 77;
    recv.state_code = 3;
    recv.caller = "0755-12345678";
    recv.fax_remarks = Hex("d6d0cec4");
    recv.Flags = FAX_FLAG_ON_SERVER;
    FAX_INFO_LOCAL local;
    // The caller becomes the record's one number and carries the fax's state_code. The remarks
    // become fax_subject.
    CObjFaxInfoDB::RecvToLocal(&local, recv);
    QCOMPARE(local.pool_type, int(POOL_RECV));
    QCOMPARE(local.fax_subject, recv.fax_remarks);
    QCOMPARE(local.numbers.size(), size_t(1));
    QCOMPARE(local.numbers[0].num, recv.caller);
    QCOMPARE(int(local.numbers[0].state_code), 3);

    FAX_INFO_RECV back;
    CObjFaxInfoDB::LocalToRecv(local, &back);
    QCOMPARE(int(back.state_code), 3);
    QCOMPARE(back.caller, recv.caller);
    QCOMPARE(back.fax_remarks, recv.fax_remarks);
    // The flags must survive the round trip as well, here the on-server flag.
    QCOMPARE(int(back.Flags), int(FAX_FLAG_ON_SERVER));
}

void TestFaxRecords::localFormWithoutRecipientsGivesState0()
{
    FAX_INFO_LOCAL local;
    local.pool_type = POOL_RECV;
    FAX_INFO_RECV recv;
    recv.state_code = 9;
    // With no numbers there is no state to copy, so state_code becomes 0 and the 9 set above is
    // overwritten.
    CObjFaxInfoDB::LocalToRecv(local, &recv);
    QCOMPARE(int(recv.state_code), 0);
}

void TestFaxRecords::createdFaxThroughTheLocalForm()
{
    FAX_INFO_CREATE create;
    create.fax_seq_id = 4;
    create.fax_size = 20480;
    create.time_fix = 1700003600;
    create.Flags = LOCAL_BOX_WAIT_SEND;
    create.called_nums = {"111", "222"};
    create.attachments = {"/a.doc"};
    create.server_cov_state = -1;
    FAX_INFO_LOCAL local;
    local.send_num = 5; // a created fax has sent nothing
    // The conversion must reset send_num and not keep what the local record held. Each called
    // number gets state 0. server_cov_state becomes cov_state with its sign kept.
    CObjFaxInfoDB::CreateToLocal(&local, create);
    QCOMPARE(local.pool_type, int(POOL_CREATE));
    QCOMPARE(local.send_num, 0u);
    QCOMPARE(int(local.cov_state), -1);
    QCOMPARE(local.numbers.size(), size_t(2));
    QCOMPARE(local.numbers[1].num, std::string("222"));
    QCOMPARE(int(local.numbers[1].state_code), 0);

    FAX_INFO_CREATE back;
    CObjFaxInfoDB::LocalToCreate(local, &back);
    // Size, time, called numbers, attachments and the -1 state must come back unchanged.
    QCOMPARE(back.fax_size, 20480u);
    QCOMPARE(back.time_fix, 1700003600u);
    QCOMPARE(back.called_nums, create.called_nums);
    QCOMPARE(back.attachments, create.attachments);
    QCOMPARE(int(back.server_cov_state), -1);
}

void TestFaxRecords::sentAndMarketingFaxesThroughTheLocalForm()
{
    FAX_INFO_SEND send;
    send.fax_seq_id = 8;
    send.cov_status = 3;
    send.rep = 1;
    // The numbers use aggregate initialisation with the number text last. The second field is
    // error_code, which is why index 1 reads back 4.
    send.numbers = {{2, 0, 1, "111"}, {3, 4, 2, "222"}};
    FAX_INFO_LOCAL local;
    CObjFaxInfoDB::SendToLocal(&local, send);
    QCOMPARE(local.pool_type, int(POOL_SEND));
    QCOMPARE(int(local.cov_state), 3);
    FAX_INFO_SEND sendBack;
    CObjFaxInfoDB::LocalToSend(local, &sendBack);
    QCOMPARE(sendBack.numbers.size(), size_t(2));
    QCOMPARE(int(sendBack.numbers[1].error_code), 4);
    QCOMPARE(int(sendBack.rep), 1);

    FAX_INFO_MARKET market;
    market.total_num = 100;
    market.success_num = 90;
    market.city_info = Hex("c9eedbda");
    market.if_money_total = -2;
    market.cov_status = 1;
    FAX_INFO_LOCAL marketLocal;
    // Counts, city bytes, the negative if_money_total and cov_status must all survive the
    // marketing round trip.
    CObjFaxInfoDB::MarketToLocal(&marketLocal, market);
    QCOMPARE(marketLocal.pool_type, int(POOL_MARKET));
    FAX_INFO_MARKET marketBack;
    CObjFaxInfoDB::LocalToMarket(marketLocal, &marketBack);
    QCOMPARE(marketBack.success_num, 90u);
    QCOMPARE(marketBack.city_info, market.city_info);
    QCOMPARE(marketBack.if_money_total, -2);
    QCOMPARE(int(marketBack.cov_status), 1);
}

QTEST_GUILESS_MAIN(TestFaxRecords)
#include "TestFaxRecords.moc"
