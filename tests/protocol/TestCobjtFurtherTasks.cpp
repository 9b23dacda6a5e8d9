// The heartbeat, department, server-transaction and voice-prompt tasks. The
// first three carry no call reference, so the hub never routes an answer to
// them: their answers are handed to them directly here.

#include "AccountTaskFixture.h"
#include "CObjCurrentUser.h"
#include "CobjtDepartmentInfo.h"
#include "CobjtFaxVoice.h"
#include "CobjtHeartbeat.h"
#include "CobjtServerInfo.h"

namespace
{
// Builds the head on a copy of msg from the message type's own group and number and the given call
// reference, setting the answer flag only when answer is true, then packs the copy as the fake
// server would put it on the wire.
template <class Msg> QByteArray Packed(Msg msg, uint16_t callref, bool answer)
{
    Vexo_Line_Set_Head(callref, Msg::kProInd, 1, 1, 1, answer ? 1 : 0, Msg::kMsgType, &msg.head);
    return FakeFaxServer::PackMessage(msg);
}

// An answer of type Ack with only a result code set, on call reference 0, like the answers to the
// tasks that carry no reference.
template <class Ack> QByteArray ResultAnswer(int result)
{
    Ack ack;
    Vexo_Line_Set_Result(uint16_t(result), 0, &ack.result);
    return Packed(ack, 0, true);
}

// Hands the message to the task as the hub would; the task may end (and be
// deleted) on it.
void Deliver(CInterfaceTask* task, QByteArray message)
{
    // The task gets the raw packed bytes. If it ends on them it may be deleted, so callers must
    // not use the pointer again and can only check the pool's task count afterwards.
    task->Run(TASK_CALL_MESSAGE, message.data(), message.size());
}

// A broken message of the group and number: its first element (the result
// of an answer, the segment of a request) claims more bytes than follow.
QByteArray Garbage(uint8_t proInd, uint8_t msgType, bool answer = true)
{
    // Six zero bytes form the head. Byte 0 gets the group, and byte 5 gets the message number with
    // its top bit set for an answer.
    QByteArray message(6, '\0');
    message[0] = char(proInd);
    message[5] = char((answer ? 0x80 : 0) | msgType);
    return message + QByteArray(answer ? "\x03" : "\x02", 1) + QByteArray("\x40\x00\x01", 3);
}

// The user folders are created before OnLogin, so a task that writes into the user folder finds it
// there. A failing QVERIFY returns from this helper only, and the calling test goes on.
void LogIn(AccountTaskFixture& f)
{
    CObjCurrentUser* user = f.hub->GetCurrentUser();
    user->SetAccount("alice");
    QVERIFY(user->CreateUserDirs());
    user->OnLogin(true);
}

// Writes size bytes cycling through 0 to 250 into prompt.rar and returns them, so the bytes the
// server receives can be compared with them. For example, a size of 300 gives 0..250 followed by
// 0..48.
QByteArray VoiceFile(AccountTaskFixture& f, int size)
{
    QByteArray content;
    for (int i = 0; i < size; ++i)
        content.append(char(i % 251));
    f.folder.WriteFile(QStringLiteral("prompt.rar"), content);
    return content;
}

// The caller owns the task until it is added to the pool or run by hand. m_cMode 0 is the mode the
// upload tests use.
CobjtFaxVoice* VoiceUpload(AccountTaskFixture& f)
{
    auto* task = new CobjtFaxVoice();
    task->m_cMode = 0;
    task->m_strUploadFile = f.folder.AppDir() + "prompt.rar";
    return task;
}
} // namespace

class TestCobjtFurtherTasks : public QObject
{
    Q_OBJECT

private slots:
    // The fixture's server answers at once, but the request carries reference 0, so the hub routes
    // the answer nowhere. Only the task's time limit removes it.
    void heartbeatGoesWithoutReferenceAndEndsOnItsTimeLimit()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        f.server.AnswerResult<LINE_MSG_Auth_Heartbeat_Ack>(200);
        f.AddTask(new CobjtHeartbeat());
        QVERIFY(f.WaitForRequests<LINE_MSG_Auth_Heartbeat>());
        const FakeFaxRequest request = f.server.Requests().first();
        QCOMPARE(int(request.head.callref), 0);
        QCOMPARE(request.message.mid(6).toHex(), QByteArray("0201001500"));
        // Lets the answer arrive and be dropped before the pool is counted.
        Settle();
        QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 1); // its answer was dropped
        // 35 ticks run past the time limit, and the task ends on that alone.
        f.Tick(35);
        QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 0);
    }

    // Each row gives an answer and how often the odd-answer line must be logged. A 200 logs
    // nothing, while any other result or an undecodable message logs it once.
    void heartbeatAnswerHandledDirectly_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("oddLines");
        QTest::newRow("200") << ResultAnswer<LINE_MSG_Auth_Heartbeat_Ack>(200) << 0;
        QTest::newRow("500") << ResultAnswer<LINE_MSG_Auth_Heartbeat_Ack>(500) << 1;
        QTest::newRow("garbage") << Garbage(LINE_PRO_AUTH, 5) << 1;
    }
    // Whichever answer it gets, the heartbeat ends on it: the pool is empty right after the direct
    // delivery.
    void heartbeatAnswerHandledDirectly()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, oddLines);
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        auto* task = new CobjtHeartbeat();
        f.AddTask(task);
        QVERIFY(f.WaitForRequests<LINE_MSG_Auth_Heartbeat>());
        Deliver(task, answer);
        QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 0);
        QCOMPARE(f.LogCount("心跳回复异常"), oddLines);
    }

    // The whole message, head included, is compared, so the head the task builds is the one that
    // is sent unchanged.
    void departmentRequestKeepsItsOwnHeader()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        auto* task = new CobjtDepartmentInfo();
        f.AddTask(task);
        QVERIFY(f.WaitForRequests<LINE_MSG_Auth_Department_Info>());
        const FakeFaxRequest request = f.server.Requests().first();
        QCOMPARE(request.message.toHex(), QByteArray("020001000012"
                                                     "0201001500"));
        LINE_MSG_Auth_Department_Info_Ack ack;
        // A 201 result, handed in directly on reference 0, ends the task and logs one line.
        Vexo_Line_Set_Result(201, 0, &ack.result);
        Deliver(task, Packed(ack, 0, true));
        QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 0);
        QCOMPARE(f.LogCount("等待后续的部门信息"), 1);
    }

    // The task takes no reference of its own for the reply. It echoes the reference the server's
    // request came on (9) and confirms with 200.
    void serverTransactionIsConfirmedOnItsOwnReference()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        auto* task = new CobjtServerInfo();
        f.AddTask(task); // its start only reports the slip
        QCOMPARE(f.LogCount("程序异常654213"), 1);
        LINE_MSG_Auth_Srv_Trans asked;
        // Segment 21 with a balance is a request the task decodes and accepts.
        Vexo_Line_Set_Segment(21, &asked.segment_ind);
        Vexo_Line_Set_Balance(10, &asked.balance);
        Deliver(task, Packed(asked, 9, false));
        QVERIFY(f.WaitForRequests<LINE_MSG_Auth_Srv_Trans_Ack>());
        const auto answers = f.RequestsOf<LINE_MSG_Auth_Srv_Trans_Ack>();
        QCOMPARE(answers.size(), size_t(1));
        QCOMPARE(int(answers[0].head.callref), 9);
        QCOMPARE(int(answers[0].result.result_code), 200);
        QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 0);
    }

    // An undecodable request is ignored and the task keeps waiting. A request with segment 230 is
    // rejected: the task logs the unpack's return value and ends, and no reply is sent for either.
    void oddServerTransactionsAreNotConfirmed()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        auto* task = new CobjtServerInfo();
        f.AddTask(task);
        Deliver(task, Garbage(LINE_PRO_AUTH, 17, false)); // ignored: the task waits on
        QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 1);
        LINE_MSG_Auth_Srv_Trans asked;
        Vexo_Line_Set_Segment(230, &asked.segment_ind);
        Deliver(task, Packed(asked, 9, false));
        QCOMPARE(f.hub->GetTaskPool()->GetTaskCount(), 0);
        QCOMPARE(f.LogCount("Vexo_Line_Unpack_Msg_Auth_Srv_Trans 返回值异常230"), 1);
        // Gives any reply that might have been sent time to reach the server before the count of
        // that group and number is taken.
        Settle();
        QCOMPARE(f.server.RequestCount(LINE_PRO_AUTH, 17), 0);
    }

    void voicePromptIsFetchedIntoTheUserFolder()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        LogIn(f);
        const QByteArray pieces[] = {"first-", "middle-", "last"};
        // The server answers one request with three acks, the first and last flags marking the
        // ends. The task must join their data in order into the file.
        f.server.OnRequest<LINE_MSG_Fm_Req_Sound>(
            [&](const LINE_MSG_Fm_Req_Sound& asked, const FakeFaxRequest& request)
            {
                // The request carries the task's m_nVoiceKind.
                QCOMPARE(int(asked.voice_ind.voice_kind), 2);
                for (int i = 0; i < 3; ++i)
                {
                    LINE_MSG_Fm_Req_Sound_Ack ack;
                    Vexo_Line_Set_Result(200, 0, &ack.result);
                    Vexo_Line_Set_Voice_Data(i == 0, i == 2, pieces[i].size(), pieces[i].data(),
                                             &ack.voice_data);
                    f.server.Answer(request, ack);
                }
            });
        auto* task = new CobjtFaxVoice();
        task->m_nVoiceKind = 2;
        task->m_nVoiceMode = 1;
        f.AddTask(task);
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(f.folder.ReadFile(QStringLiteral("users/alice/voice.rar")),
                 QByteArray("first-middle-last"));
        // Like everything in the user folder, the owner's alone.
        QCOMPARE(
            int(QFile::permissions(f.folder.FilePath(QStringLiteral("users/alice/voice.rar"))) &
                (QFileDevice::ReadGroup | QFileDevice::ReadOther)),
            0);
    }

    // Without LogIn there is no user folder, so opening the file fails. The task logs that once
    // and still leaves the pool.
    void voicePromptWithoutUserFolderEndsUnwritten()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        f.server.OnRequest<LINE_MSG_Fm_Req_Sound>(
            [&](const LINE_MSG_Fm_Req_Sound&, const FakeFaxRequest& request)
            {
                LINE_MSG_Fm_Req_Sound_Ack ack;
                Vexo_Line_Set_Result(200, 0, &ack.result);
                Vexo_Line_Set_Voice_Data(1, 0, 3, "abc", &ack.voice_data);
                f.server.Answer(request, ack);
            });
        f.AddTask(new CobjtFaxVoice());
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(f.LogCount("打开文件失败"), 1);
    }

    void voicePromptIsUploadedInPieces()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        QByteArray content;
        // 2000 bytes go out as three pieces: the check below expects segments 19, 20 and 21 in
        // turn.
        for (int i = 0; i < 2000; ++i)
            content.append(char(i % 251));
        f.folder.WriteFile(QStringLiteral("prompt.rar"), content);
        std::vector<LINE_MSG_Fm_Set_Sound> received;
        f.server.OnRequest<LINE_MSG_Fm_Set_Sound>(
            [&](const LINE_MSG_Fm_Set_Sound& piece, const FakeFaxRequest& request)
            {
                received.push_back(piece);
                // Only the last piece is acknowledged; the earlier pieces get no answer.
                if (piece.voice_data.last_piece)
                    f.server.Answer(request, LINE_MSG_Fm_Set_Sound_Ack{{}, {1, 200, 0}});
            });
        auto* task = new CobjtFaxVoice();
        task->m_cMode = 0;
        task->m_strUploadFile = f.folder.AppDir() + "prompt.rar";
        f.AddTask(task);
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(received.size(), size_t(3));
        QByteArray joined;
        const int segments[] = {19, 20, 21};
        for (size_t i = 0; i < received.size(); ++i)
        {
            QCOMPARE(int(received[i].segment_ind.value), segments[i]);
            QCOMPARE(int(received[i].voice_data.first_piece), i == 0 ? 1 : 0);
            QCOMPARE(int(received[i].voice_data.last_piece), i == 2 ? 1 : 0);
            // Every piece reuses the first piece's call reference.
            QCOMPARE(received[i].head.callref, received[0].head.callref);
            joined += QByteArray::fromStdString(received[i].voice_data.data);
        }
        QCOMPARE(joined, content);
        // The reference is back, so every reference in the pool is free.
        QCOMPARE(f.hub->GetCallRef()->GetFreeCount(), CobjCallRef::kRefCount);
    }

    // An upload that takes longer than the time limit (a tick per piece):
    // the task and its one call reference stay alive with every piece, so
    // the server's answer to the last piece still ends the task.
    void slowVoiceUploadHearsTheFinalAnswer()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        // Exactly 50 full pieces, so there are 50 ticks and the fiftieth piece carries the last
        // flag.
        const QByteArray content = VoiceFile(f, 50 * CobjtFaxVoice::kPieceBytes);
        int pieces = 0;
        bool answered = false;
        f.server.OnRequest<LINE_MSG_Fm_Set_Sound>(
            [&](const LINE_MSG_Fm_Set_Sound& piece, const FakeFaxRequest& request)
            {
                ++pieces;
                f.Tick();
                if (piece.voice_data.last_piece)
                    answered = f.server.Answer(request, LINE_MSG_Fm_Set_Sound_Ack{{}, {1, 200, 0}});
            });
        f.AddTask(VoiceUpload(f));
        QVERIFY(f.WaitForIdlePool());
        QCOMPARE(pieces, 50);
        QVERIFY(answered);
        QCOMPARE(f.LogCount("超时"), 0);
        QCOMPARE(f.hub->GetCallRef()->GetFreeCount(), CobjCallRef::kRefCount);
    }

    // A piece the connection refuses is sent again before the next one,
    // so the server gets every byte once and in order.
    void refusedVoicePieceIsSentAgain()
    {
        AccountTaskFixture f;
        // Two full pieces plus 7 bytes gives three pieces, the last one short.
        const QByteArray content = VoiceFile(f, 2 * CobjtFaxVoice::kPieceBytes + 7);
        std::vector<LINE_MSG_Fm_Set_Sound> received;
        f.server.OnRequest<LINE_MSG_Fm_Set_Sound>(
            [&](const LINE_MSG_Fm_Set_Sound& piece, const FakeFaxRequest&)
            { received.push_back(piece); });
        // Started while there is no connection: the first piece is refused.
        // Run here, not queued: it is handed the hub as the queue would.
        std::unique_ptr<CobjtFaxVoice> task(VoiceUpload(f));
        // SetHost gives the task the hub, which the pool would otherwise hand it when it runs the
        // task.
        task->SetHost(f.hub);
        task->Run(TASK_CALL_START, nullptr, 0);
        QVERIFY(f.Connect());
        // Each idle run gives the task a chance to send. The refused first piece must lead, and
        // the other two follow.
        for (int i = 0; i < 3; ++i)
            task->Run(TASK_CALL_IDLE, nullptr, 0);
        QVERIFY(QTest::qWaitFor([&] { return received.size() == 3; }, 5000));
        QByteArray joined;
        for (const LINE_MSG_Fm_Set_Sound& piece : received)
            joined += QByteArray::fromStdString(piece.voice_data.data);
        QCOMPARE(joined, content);
        QCOMPARE(int(received.front().voice_data.first_piece), 1);
        QCOMPARE(int(received.front().segment_ind.value), 19);
        QCOMPARE(int(received.back().voice_data.last_piece), 1);
    }

    // A file that cannot be read ends the upload at once with the reason;
    // nothing is sent and the reference is given back.
    void unreadableVoiceFileEndsTheUpload()
    {
        AccountTaskFixture f;
        QVERIFY(f.Connect());
        auto* task = new CobjtFaxVoice();
        task->m_cMode = 0;
        // The file is never written, so opening it for the upload fails.
        task->m_strUploadFile = f.folder.AppDir() + "missing.rar";
        f.AddTask(task);
        QVERIFY(f.WaitForIdlePool());
        // The upload ended before its first piece went out.
        QCOMPARE(f.server.Requests().size(), 0);
        QCOMPARE(f.LogCount("发送语音时打开文件失败"), 1);
        QCOMPARE(f.hub->GetCallRef()->GetFreeCount(), CobjCallRef::kRefCount);
    }
};

QTEST_GUILESS_MAIN(TestCobjtFurtherTasks)
#include "TestCobjtFurtherTasks.moc"
