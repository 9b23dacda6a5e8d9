// A server that makes no sense: floods of interim answers, messages nobody
// asked for, answers of the wrong kind, an element longer than its frame.
// Whatever it sends, the flooded task fails or the connection is made anew,
// the task queued behind it (the sent box's sync) completes, and the log
// stays short.

#include "CobjtAppUpgrade.h"
#include "CobjtDownloadFax.h"
#include "CobjtFaxVoice.h"
#include "CobjtGetFaxList.h"
#include "CobjtGetMarketingTree.h"
#include "CobjtOperateFax.h"
#include "FaxTaskFixture.h"
#include "XEvents.h"

#include <QSignalSpy>

#include <functional>

namespace
{
enum class Target
{
    InboxSync,
    Upgrade,
    Download,
    Voice,
    MarketingTree,
    Operation,
};

enum class Hostility
{
    InterimFlood,    // "more follows" (or an empty piece) without end
    RandomMessages,  // well-framed messages of random bytes
    WrongKind,       // answers under the request's reference from another group
    OverlongElement, // an element of 65535 bytes inside a sound frame
    Silence          // no answer at all
};

constexpr int kFlood = 6000;

CInterfaceTask* MakeTask(Target target)
{
    switch (target)
    {
    case Target::InboxSync:
    {
        return new CobjtGetFaxList(POOL_RECV, 0);
    }
    case Target::Upgrade:
        return new CobjtAppUpgrade;
    case Target::Download:
    {
        auto* task = new CobjtDownloadFax;
        task->m_nFaxId = 501;
        task->m_nBoxKind = POOL_RECV;
        return task;
    }
    case Target::Voice:
        return new CobjtFaxVoice;
    case Target::MarketingTree:
        return new CobjtGetMarketingTree;
    case Target::Operation:
    {
        auto* task = new CobjtOperateFax;
        task->m_nPoolType = POOL_RECV;
        task->m_nOpCode = 4;
        task->m_listFaxId = {501};
        return task;
    }
    }
    return nullptr;
}

// The group and number of the target's first request.
std::pair<uint8_t, uint8_t> FirstRequestOf(Target target)
{
    switch (target)
    {
    case Target::InboxSync:
        return {LINE_MSG_Fax_Pool_List::kProInd, LINE_MSG_Fax_Pool_List::kMsgType};
    case Target::Upgrade:
        return {LINE_MSG_Auth_Upgrade_Info::kProInd, LINE_MSG_Auth_Upgrade_Info::kMsgType};
    case Target::Download:
        return {LINE_MSG_Fax_Req_Cont::kProInd, LINE_MSG_Fax_Req_Cont::kMsgType};
    case Target::Voice:
        return {LINE_MSG_Fm_Req_Sound::kProInd, LINE_MSG_Fm_Req_Sound::kMsgType};
    case Target::MarketingTree:
        return {LINE_MSG_Fm_Country_Info::kProInd, LINE_MSG_Fm_Country_Info::kMsgType};
    case Target::Operation:
        return {LINE_MSG_Fax_Req_Operate::kProInd, LINE_MSG_Fax_Req_Operate::kMsgType};
    }
    return {0, 0};
}

// What the hostile server sends for the request, oldest first.
QList<QByteArray> HostileAnswers(Hostility hostility, Target target, const FakeFaxRequest& request)
{
    QList<QByteArray> out;
    switch (hostility)
    {
    case Hostility::Silence:
        break;
    case Hostility::InterimFlood:
    {
        if (target == Target::Download)
        {
            // A first piece, then empty ones that never end.
            LINE_MSG_Fax_Req_Cont_Ack piece;
            Vexo_Line_Set_Result(200, 0, &piece.result);
            Vexo_Line_Set_Fax_Content(1, 0, 0, "", &piece.fax_content);
            out << FakeFaxServer::PackAnswer(request, piece);
            Vexo_Line_Set_Fax_Content(0, 0, 0, "", &piece.fax_content);
            out << FakeFaxServer::PackAnswer(request, piece);
            return out;
        }
        // A bare result reads the same in every answer form.
        LINE_MSG_Fax_Info_Ack more;
        Vexo_Line_Set_Result(201, 0, &more.result);
        out << FakeFaxServer::PackAnswer(request, more);
        return out;
    }
    case Hostility::RandomMessages:
        for (int i = 0; i < 3000; ++i)
            out << FakeFaxServer::RandomMessage(quint32(i + 1));
        return out;
    case Hostility::WrongKind:
    {
        LINE_MSG_Fax_Info_Ack ack;
        Vexo_Line_Set_Result(201, 0, &ack.result);
        QByteArray message = FakeFaxServer::PackAnswer(request, ack);
        message[0] = char(request.head.pro_ind == LINE_PRO_AUTH ? LINE_PRO_FAX : LINE_PRO_AUTH);
        for (int i = 0; i < 100; ++i)
            out << message;
        return out;
    }
    case Hostility::OverlongElement:
    {
        LINE_MSG_Fax_Info_Ack ack;
        Vexo_Line_Set_Result(200, 0, &ack.result);
        out << FakeFaxServer::WithOverlongElement(FakeFaxServer::PackAnswer(request, ack));
        return out;
    }
    }
    return out;
}

// The sent box of the server: one fax, sequence 60.
void ScriptSentBox(FakeFaxServer& server)
{
    server.OnRequest<LINE_MSG_Fax_Server_Seq>(
        [&server](const LINE_MSG_Fax_Server_Seq& ask, const FakeFaxRequest& request)
        {
            LINE_MSG_Fax_Server_Seq_Ack ack;
            Vexo_Line_Set_Result(200, 0, &ack.result);
            ack.fax_ind = ask.fax_ind;
            Vexo_Line_Set_Sync_Seq(60, &ack.sync_seq);
            server.Answer(request, ack);
        });
    server.OnRequest<LINE_MSG_Fax_Pool_List>(
        [&server](const LINE_MSG_Fax_Pool_List& ask, const FakeFaxRequest& request)
        {
            LINE_MSG_Fax_Pool_List_Ack ack;
            Vexo_Line_Set_Result(200, 0, &ack.result);
            ack.fax_ind = ask.fax_ind;
            if (ask.fax_ind.pool_type == POOL_SEND)
            {
                ack.fax_seq_id.emplace_back();
                Vexo_Line_Set_Fax_Seq_Id(11, &ack.fax_seq_id.back());
            }
            server.Answer(request, ack);
        });
    server.OnRequest<LINE_MSG_Fax_Info>(
        [&server](const LINE_MSG_Fax_Info& ask, const FakeFaxRequest& request)
        {
            LINE_MSG_Fax_Info_Ack ack;
            Vexo_Line_Set_Result(200, 0, &ack.result);
            ack.fax_ind = ask.fax_ind;
            Vexo_Line_Set_Fax_Seq_Id(ask.fax_seq_id.value, &ack.fax_seq_id);
            server.Answer(request, ack);
        });
}

bool IsInboxList(const FakeFaxRequest& request)
{
    LINE_MSG_Fax_Pool_List ask;
    return request.Unpack(ask) && ask.fax_ind.pool_type == POOL_RECV;
}
} // namespace

class TestHostileServer : public QObject
{
    Q_OBJECT

private slots:
    void hostileServerStallsNothing_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("hostility");
        QTest::addColumn<bool>("reconnects");
        const auto row = [](const char* name, Target target, Hostility hostility, bool reconnects)
        { QTest::newRow(name) << int(target) << int(hostility) << reconnects; };
        // Past its bound the task fails; the rest of the flood is ignored
        // up to StreamSanity::kMaxOverflow, past it the stream is broken.
        row("endless interim answers to the list", Target::InboxSync, Hostility::InterimFlood,
            false);
        row("endless interim answers to the upgrade query", Target::Upgrade,
            Hostility::InterimFlood, true);
        row("endless empty pieces of a download", Target::Download, Hostility::InterimFlood, true);
        row("endless interim answers to a voice prompt", Target::Voice, Hostility::InterimFlood,
            false);
        row("endless interim answers to the marketing tree", Target::MarketingTree,
            Hostility::InterimFlood, true);
        row("interim answers to an operation", Target::Operation, Hostility::InterimFlood, true);
        row("3000 random well-framed messages", Target::InboxSync, Hostility::RandomMessages, true);
        row("answers of the wrong kind", Target::Upgrade, Hostility::WrongKind, true);
        row("an element longer than its frame", Target::InboxSync, Hostility::OverlongElement,
            true);
        // The list waits out its time limit; the sent box syncs meanwhile.
        row("no answer at all to the list", Target::InboxSync, Hostility::Silence, false);
    }
    void hostileServerStallsNothing()
    {
        QFETCH(int, target);
        QFETCH(int, hostility);
        QFETCH(bool, reconnects);
        FaxTaskFixture f;
        ScriptSentBox(f.server);
        const auto [proInd, msgType] = FirstRequestOf(Target(target));
        f.server.Intercept(proInd, msgType, 1,
                           [&](const FakeFaxRequest& request)
                           {
                               if (Target(target) == Target::InboxSync && !IsInboxList(request))
                                   return false;
                               const QList<QByteArray> answers =
                                   HostileAnswers(Hostility(hostility), Target(target), request);
                               if (Hostility(hostility) == Hostility::InterimFlood)
                               {
                                   for (int i = 0; i + 1 < answers.size(); ++i)
                                       f.server.SendMessageTo(request.from, answers[i]);
                                   f.server.Flood(request.from, answers.back(), kFlood);
                               }
                               else
                               {
                                   for (const QByteArray& answer : answers)
                                       f.server.SendMessageTo(request.from, answer);
                               }
                               return true;
                           });
        QSignalSpy connections(&f.server, &FakeFaxServer::clientConnected);
        QVERIFY(f.Connect());
        if (Target(target) == Target::Download)
        {
            FAX_INFO_RECV row;
            row.fax_seq_id = 501;
            row.fax_size = 30000;
            QVERIFY(f.db->InsertRecvPool(row));
        }
        f.hub->AddTask(MakeTask(Target(target)));
        f.hub->AddTask(new CobjtGetFaxList(POOL_SEND, 0));

        if (reconnects)
        {
            // The session's reconnect, after its pause, by hand.
            QTRY_COMPARE_WITH_TIMEOUT(f.hub->GetSocket()->state(),
                                      QAbstractSocket::UnconnectedState, 20000);
            QVERIFY(f.Connect());
            QCOMPARE(connections.count(), 2);
            // As the client does after a reconnect and its login: the
            // queued syncs start again on the new connection.
            f.hub->ClearTasksKeepingSends();
            f.hub->RequeueKeptTasks();
        }
        QTRY_COMPARE_WITH_TIMEOUT(CobjtGetFaxList::StoredAnchor(f.db, POOL_SEND), 60u, 20000);
        if (Hostility(hostility) == Hostility::Silence)
        {
            // A silent server's list ends at its time limit, which the
            // client's one-second timer counts: its ticks, given quickly.
            for (int tick = 0; tick < 300 && f.hub->GetTaskPool()->GetTaskCount() != 0; ++tick)
            {
                XTimerLoopEvent timer;
                f.hub->GetSubject()->Notify(&timer);
                QCoreApplication::processEvents();
            }
        }
        QVERIFY(f.WaitForIdlePool(20000));
        QCOMPARE(connections.count(), reconnects ? 2 : 1);
        QCOMPARE(f.LogCount("Connection to the server dropped"), reconnects ? 1 : 0);
        const int lines = int(f.LogBytes().count('\n'));
        QVERIFY2(lines < 40, qPrintable(QString::fromUtf8(f.LogBytes().right(3000))));
    }
};

QTEST_GUILESS_MAIN(TestHostileServer)
#include "TestHostileServer.moc"
