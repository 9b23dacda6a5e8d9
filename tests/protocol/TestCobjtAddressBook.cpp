// The address-book synchronisation session against the fake fax server,
// with the user's address book opened by the hub at login.

#include "AccountTaskFixture.h"
#include "BookTypes.h"
#include "CObjAddressBookDB.h"
#include "CObjCurrentUser.h"
#include "CobjtAddressBook.h"

namespace
{
// Logs the user in as far as the hub is concerned, which opens the stores.
CObjAddressBookDB* LogIn(AccountTaskFixture& f)
{
    // Returns null when the user's folders cannot be made, so every caller checks the result
    // before use. The hub is asked for the address book only after the login event with value 4
    // has been posted.
    CObjCurrentUser* user = f.hub->GetCurrentUser();
    user->SetAccount("alice");
    if (!user->CreateUserDirs())
        return nullptr;
    user->OnLogin(true);
    XLoginEvent complete(4);
    f.hub->Notify(&complete);
    return f.hub->GetAddressBookDB();
}

// Each contact gets a fresh personal id from NewPeopleID(1) and the PEOPLE_LOCAL flag, which is
// the state the session uploads and then turns into PEOPLE_UPLOADED. Returns 0 when AddPeople
// fails, which is why callers check for an id above 0.
int AddPersonal(CObjAddressBookDB* book, int group, const std::string& name, const std::string& fax,
                const std::string& remarks = std::string())
{
    BOOK_PEOPLE_INFO people;
    people.PeopleID = book->NewPeopleID(1);
    people.GroupID = group;
    people.BookType = 1;
    people.Flags = PEOPLE_LOCAL;
    people.Name = name;
    people.FaxNum = fax;
    people.Remarks = remarks;
    return book->AddPeople(people) ? people.PeopleID : 0;
}

// -100 stands for "contact not found", a value that matches none of the flags the tests compare
// against.
int FlagsOf(CObjAddressBookDB* book, int peopleId)
{
    BOOK_PEOPLE_INFO people;
    return book->GetPeople(peopleId, &people) ? people.Flags : -100;
}

// The local anchor 5 is what the first request carries (checked as al_sync_id 5). A sync type of 3
// instead of the default 1 makes the session upload nothing and stay open.
CobjtAddressBook* MakeSession(int syncType = 1)
{
    auto* task = new CobjtAddressBook();
    task->m_nLocalSyncAnchor = 5;
    task->m_nOpCode = 2;
    task->m_nListB = 0;
    task->m_nSyncType = syncType;
    task->m_nAddrlistType = 1;
    return task;
}

// A server that accepts each step with its result (0: an answer that does
// not decode) and keeps what was uploaded.
struct BookServer
{
    // Member initialisers run before this body, so the anchors answer is registered with
    // anchorsResult still at 200. Every anchors ack carries sync id 77, which the later requests
    // must echo.
    explicit BookServer(AccountTaskFixture& f) : f(f)
    {
        f.AnswerEach<LINE_MSG_Addr_Swap_Sync_Anchors_Ack>(
            anchorsResult, [](LINE_MSG_Addr_Swap_Sync_Anchors_Ack& ack)
            { Vexo_Line_Set_Al_Sync_Id(77, &ack.al_sync_id); });
        f.AnswerEach<LINE_MSG_Addr_Init_Session_Ack>(200);
        // The handler reads uploadResult through this at each request, so a value set after
        // construction still applies to uploads.
        f.server.OnRequest<LINE_MSG_Addr_Up_Record>(
            [this](const LINE_MSG_Addr_Up_Record& up, const FakeFaxRequest& request)
            {
                uploaded.push_back(up);
                // Records each contact's flags at the moment its upload arrives. This shows
                // whether the client marks a contact only after its own ack, rather than before
                // sending it.
                flagsWhenAsked.push_back(FlagsOf(this->f.hub->GetAddressBookDB(), up.LUID.value));
                // A result of 0 answers with bytes that do not decode, leaving the client with no
                // usable ack.
                if (uploadResult == 0)
                {
                    this->f.server.SendMessageTo(request.from,
                                                 AccountTaskFixture::GarbageAnswer(request));
                    return;
                }
                LINE_MSG_Addr_Up_Record_Ack ack;
                Vexo_Line_Set_Result(uint16_t(uploadResult), 0, &ack.result);
                // The ack echoes the LUID sent, so the client can tell which contact the answer is
                // for.
                ack.LUID = up.LUID;
                this->f.server.Answer(request, ack);
            });
    }
    AccountTaskFixture& f;
    int anchorsResult = 200;
    int uploadResult = 200;
    std::vector<LINE_MSG_Addr_Up_Record> uploaded;
    std::vector<int> flagsWhenAsked;
};

// Collects the msg_type of every request the server received, in arrival order, for comparing
// whole conversations.
std::vector<int> MessageTypes(const AccountTaskFixture& f)
{
    std::vector<int> types;
    for (const FakeFaxRequest& request : f.server.Requests())
        types.push_back(request.head.msg_type);
    return types;
}
} // namespace

class TestCobjtAddressBook : public QObject
{
    Q_OBJECT

private slots:
    void waitingContactsGoUpOneByOneAndAreMarked()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        CObjAddressBookDB* book = LogIn(f);
        QVERIFY(book);
        const int group = book->AddGroup(1, Gbk("客户"), 1);
        const int first = AddPersonal(book, group, Gbk("张三"), "02000000001");
        const int second = AddPersonal(book, group, Gbk("李四"), "02000000002");
        QVERIFY(first > 0 && second > 0);
        BookServer server(f);
        f.AddTask(MakeSession());
        QVERIFY(f.WaitForRequests<LINE_MSG_Addr_Close_Session>());

        // Two waiting contacts give two requests of type 3 between the two opening requests and
        // the closing one.
        QCOMPARE(MessageTypes(f), (std::vector<int>{1, 2, 3, 3, 5}));
        const auto anchors = f.RequestsOf<LINE_MSG_Addr_Swap_Sync_Anchors>();
        QCOMPARE(int(anchors[0].al_sync_id.value), 5);
        QCOMPARE(int(anchors[0].addrlist_ind.list_a), 2);
        const auto session = f.RequestsOf<LINE_MSG_Addr_Init_Session>();
        // 77 comes from the server's anchors answer, not from the local anchor.
        QCOMPARE(int(session[0].al_sync_id.value), 77);
        // The count field carries the first waiting contact's id rather than the number of
        // contacts.
        QCOMPARE(int(session[0].record_count.value), first);
        QCOMPARE(server.uploaded.size(), size_t(2));
        QCOMPARE(int(server.uploaded[0].LUID.value), first);
        QCOMPARE(int(server.uploaded[1].LUID.value), second);
        QVERIFY(QByteArray::fromStdString(server.uploaded[0].record_data.data)
                    .contains(QByteArray::fromStdString(Gbk("张三"))));
        // The first was marked before the second was exported.
        QCOMPARE(server.flagsWhenAsked, (std::vector<int>{PEOPLE_LOCAL, PEOPLE_LOCAL}));
        QCOMPARE(FlagsOf(book, first), int(PEOPLE_UPLOADED));
        QCOMPARE(FlagsOf(book, second), int(PEOPLE_UPLOADED));
        const auto close = f.RequestsOf<LINE_MSG_Addr_Close_Session>();
        QCOMPARE(int(close[0].sync_anchor.value), 77);
        // The close goes out under the same callref as the session it ends.
        QCOMPARE(close[0].head.callref, session[0].head.callref);

        // Nothing answers the close: the time limit ends the session.
        f.Tick(35);
        QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 0);
    }

    void noWaitingContactClosesAtOnce()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        QVERIFY(LogIn(f));
        BookServer server(f);
        f.AddTask(MakeSession());
        QVERIFY(f.WaitForRequests<LINE_MSG_Addr_Close_Session>());
        QCOMPARE(MessageTypes(f), (std::vector<int>{1, 2, 5}));
        // With no contact waiting, the count field is all ones and no upload request is sent.
        QCOMPARE(f.RequestsOf<LINE_MSG_Addr_Init_Session>()[0].record_count.value, 0xFFFFFFFFu);
    }

    void recordIsSentWholeOrNotAtAll()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        CObjAddressBookDB* book = LogIn(f);
        QVERIFY(book);
        const int group = book->AddGroup(1, "g", 1);
        // A contact with 1500 characters of remarks still fits one frame; one with 2100 does not.
        // The contact added after them checks that the upload goes on past the skipped one.
        const int longer = AddPersonal(book, group, "n", "02000000001", std::string(1500, 'r'));
        const int tooLong = AddPersonal(book, group, "m", "02000000002", std::string(2100, 'r'));
        const int after = AddPersonal(book, group, "k", "02000000003");
        BookServer server(f);
        f.AddTask(MakeSession());
        QVERIFY(f.WaitForRequests<LINE_MSG_Addr_Close_Session>());
        QCOMPARE(server.uploaded.size(), size_t(2));
        const std::string& record = server.uploaded[0].record_data.data;
        QVERIFY(record.size() > 1500);
        // Ending in "/>" shows the long record arrived whole.
        QCOMPARE(record.substr(record.size() - 2), std::string("/>"));
        QCOMPARE(int(server.uploaded[1].LUID.value), after);
        QCOMPARE(FlagsOf(book, longer), int(PEOPLE_UPLOADED));
        // Too long for one frame: left waiting, not sent cut, not marked.
        QCOMPARE(FlagsOf(book, tooLong), int(PEOPLE_LOCAL));
        QCOMPARE(FlagsOf(book, after), int(PEOPLE_UPLOADED));
    }

    // Personal ids continue above the public ones (65535 and up); the wire
    // carries 16 bits, yet the contact sent is the one marked.
    void idsAbove16BitsMarkTheContactSent()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        CObjAddressBookDB* book = LogIn(f);
        QVERIFY(book);
        const int group = book->AddGroup(1, "g", 1);
        BOOK_PEOPLE_INFO low;
        // Id 1 is stored already marked as uploaded, so the session does not send it. It also
        // shares the wire value 1 with contact 65537.
        low.PeopleID = 1;
        low.GroupID = group;
        low.BookType = 1;
        low.Flags = PEOPLE_UPLOADED;
        low.Name = "low";
        low.FaxNum = "02000000009";
        QVERIFY(book->AddPeople(low));
        BOOK_PEOPLE_INFO publicOne = low;
        publicOne.PeopleID = book->NewPeopleID(2);
        publicOne.BookType = 2;
        publicOne.GroupID = book->AddGroup(2, "p", 2);
        QVERIFY(book->AddPeople(publicOne));
        // The first public id is 65535, so the personal ids made next go past 16 bits.
        QCOMPARE(publicOne.PeopleID, 65535);
        const int high = AddPersonal(book, group, "high", "02000000001");
        const int higher = AddPersonal(book, group, "higher", "02000000002");
        QCOMPARE(high, 65536);
        QCOMPARE(higher, 65537);

        BookServer server(f);
        f.AddTask(MakeSession());
        QVERIFY(f.WaitForRequests<LINE_MSG_Addr_Close_Session>());
        QCOMPARE(server.uploaded.size(), size_t(2));
        // 65536 and 65537 go out as their low 16 bits, 0 and 1. The acks echo those values, yet
        // the checks below find the two contacts actually sent marked.
        QCOMPARE(int(server.uploaded[0].LUID.value), 0);
        QCOMPARE(int(server.uploaded[1].LUID.value), 1);
        QCOMPARE(FlagsOf(book, high), int(PEOPLE_UPLOADED));
        QCOMPARE(FlagsOf(book, higher), int(PEOPLE_UPLOADED));
        QCOMPARE(FlagsOf(book, 1), int(PEOPLE_UPLOADED));
        // Nothing answers the close, so 35 ticks end the first session before the second is
        // queued.
        f.Tick(35);

        // The next session has nothing left to send.
        server.uploaded.clear();
        f.AddTask(MakeSession());
        // Waits for the second close request.
        QVERIFY(f.WaitForRequests<LINE_MSG_Addr_Close_Session>(2));
        QCOMPARE(server.uploaded.size(), size_t(0));
    }

    void syncTypeAboveTwoUploadsNothing()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        CObjAddressBookDB* book = LogIn(f);
        QVERIFY(book);
        QVERIFY(AddPersonal(book, book->AddGroup(1, "g", 1), "n", "02000000001") > 0);
        BookServer server(f);
        f.AddTask(MakeSession(3));
        QVERIFY(f.WaitForRequests<LINE_MSG_Addr_Init_Session>());
        Settle(200);
        // Type 3 stops after the init request: no upload and no close follow, and the task stays
        // queued.
        QCOMPARE(MessageTypes(f), (std::vector<int>{1, 2}));
        QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 1);
    }

    void refusedOrUnreadableSteps_data()
    {
        // errorLines counts log lines starting "SwapSyncAnchorsAck Error:". A refused upload also
        // expects one such line. An answer that does not decode logs none and leaves the task to
        // the time limit.
        QTest::addColumn<int>("anchorsResult");
        QTest::addColumn<int>("uploadResult");
        QTest::addColumn<int>("errorLines");
        QTest::addColumn<bool>("endsAtOnce");
        QTest::newRow("anchors refused") << 500 << 200 << 1 << true;
        QTest::newRow("anchors 201") << 201 << 200 << 1 << true;
        QTest::newRow("anchors garbage") << 0 << 200 << 0 << false;
        QTest::newRow("upload refused") << 200 << 481 << 1 << true;
        QTest::newRow("upload garbage") << 200 << 0 << 0 << false;
    }
    void refusedOrUnreadableSteps()
    {
        QFETCH(int, anchorsResult);
        QFETCH(int, uploadResult);
        QFETCH(int, errorLines);
        QFETCH(bool, endsAtOnce);
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        CObjAddressBookDB* book = LogIn(f);
        QVERIFY(book);
        const int contact = AddPersonal(book, book->AddGroup(1, "g", 1), "n", "02000000001");
        BookServer server(f);
        server.anchorsResult = anchorsResult;
        server.uploadResult = uploadResult;
        // Registers the anchors answer again with this row's result, since the constructor passed
        // anchorsResult while it still held 200.
        f.AnswerEach<LINE_MSG_Addr_Swap_Sync_Anchors_Ack>(anchorsResult);
        f.AddTask(MakeSession());
        QVERIFY(f.WaitForRequests<LINE_MSG_Addr_Swap_Sync_Anchors>());
        Settle(200);
        QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), endsAtOnce ? 0 : 1);
        QCOMPARE(f.LogCount("SwapSyncAnchorsAck Error:"), errorLines);
        // In every row the contact stays waiting, even when only its upload was refused.
        QCOMPARE(FlagsOf(book, contact), int(PEOPLE_LOCAL));
        f.Tick(35);
        QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 0);
    }

    void serverRecordsAreStoredAsValues()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        CObjAddressBookDB* book = LogIn(f);
        QVERIFY(book);
        BookServer server(f);
        f.AddTask(MakeSession(3)); // the session stays open
        QVERIFY(f.WaitForRequests<LINE_MSG_Addr_Init_Session>());
        const uint16_t session = f.RequestsOf<LINE_MSG_Addr_Init_Session>()[0].head.callref;

        // The name and the group path hold quotes and SQL text. The checks show both are stored as
        // plain data and found again unchanged.
        const std::string name = "x'); DROP TABLE tb_People; --";
        const std::string xml =
            "<Contact GpPath=\"Root.Private.g'--\" Name=\"" + name + "\" FaxNum=\"02000000009\"/>";
        LINE_MSG_Addr_Down_Record record;
        // Reuses the callref of the session still open, so the record reaches that session.
        Vexo_Line_Set_Head(session, LINE_PRO_ADDR, 1, 1, 1, 0, 4, &record.head);
        Vexo_Line_Set_Segment(21, &record.segment_ind);
        Vexo_Line_Set_Record_Data(int32_t(xml.size()), xml.data(), &record.record_data);
        QVERIFY(f.server.SendMessage(FakeFaxServer::PackMessage(record)));
        // The group "g'--" comes from the last part of GpPath. The wait allows up to 5000 ms for
        // it to appear.
        QVERIFY(QTest::qWaitFor([&] { return book->FindGroup(1, "g'--") > 0; }, 5000));

        const int group = book->FindGroup(1, "g'--");
        std::vector<std::string> names;
        // The callback is called for each contact, plus a final call with end set to true that
        // carries no contact and is skipped. The names vector travels through the user pointer.
        book->LoadGroupPeople(
            group,
            [](BOOK_PEOPLE_INFO* people, bool end, void* user)
            {
                if (!end)
                    static_cast<std::vector<std::string>*>(user)->push_back(people->Name);
            },
            &names);
        QCOMPARE(names, std::vector<std::string>{name});
    }
};

QTEST_GUILESS_MAIN(TestCobjtAddressBook)
#include "TestCobjtAddressBook.moc"
