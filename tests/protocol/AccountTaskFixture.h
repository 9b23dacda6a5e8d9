#pragma once

// A hub in a temporary program folder, connected to a fake fax server over
// TCP, with a fake clock and a recorder of every event. Tasks are added to
// the hub as the client adds them; the test scripts the server's answers.

#include "CInterfaceObserver.h"
#include "CObjMain.h"
#include "CObjSubject.h"
#include "CobjCallRef.h"
#include "CobjTaskPool.h"
#include "FakeClock.h"
#include "FakeFaxServer.h"
#include "GbkCodec.h"
#include "ServerTaskFixture.h"
#include "TempProgramFolder.h"
#include "XEvents.h"
#include "XQTcpSocket.h"

#include <QtTest>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// Every event in order, with the fields the account tasks fill.
class AccountEventRecorder : public CInterfaceObserver
{
public:
    void UpdateObserver(CXEvent* event) override
    {
        types.push_back(event->GetType());
        switch (event->GetType())
        {
        case XEVENT_LOGIN:
            loginStates.push_back(static_cast<XLoginEvent*>(event)->m_nState);
            break;
        case XEVENT_MODIFY_PASS:
            modifyResults.push_back(static_cast<XModifyPassEvent*>(event)->m_cResult);
            break;
        case XEVENT_BALANCE_UPDATE:
            balances.push_back(static_cast<XBalanceUpdateEvent*>(event)->m_nBalance);
            break;
        case XEVENT_UPDATE:
            updates.push_back(static_cast<XUpdateEvent*>(event)->m_nResult);
            break;
        case XEVENT_MARKET_NUM_TOTAL:
            totals.push_back(*static_cast<XMarketNumTotalEvent*>(event));
            break;
        case XEVENT_TASK_END:
            endedTypes.push_back(static_cast<XTaskEndEvent*>(event)->m_nTaskType);
            break;
        default:
            break;
        }
    }
    int Count(int type) const { return int(std::count(types.begin(), types.end(), type)); }

    std::vector<int> types;
    std::vector<int> loginStates;
    std::vector<int> modifyResults;
    std::vector<int> balances;
    std::vector<int> updates;
    std::vector<XMarketNumTotalEvent> totals;
    std::vector<int> endedTypes;
};

class AccountTaskFixture : public ServerTaskFixture
{
public:
    AccountTaskFixture() { hub->GetSubject()->Attach(&events); }
    ~AccountTaskFixture() { hub->GetSubject()->Detach(&events); }

    void AddTask(CInterfaceTask* task) { hub->AddTask(task); }

    // Waits until the server holds count requests of the form.
    template <class Req> bool WaitForRequests(int count = 1)
    {
        return QTest::qWaitFor(
            [&] { return server.RequestCount(Req::kProInd, Req::kMsgType) >= count; }, 5000);
    }

    // An answer to the request that routes to its task but does not decode:
    // a result element of one byte, shorter than any result. (One that
    // claims more bytes than follow breaks the stream: the hub reconnects.)
    static QByteArray GarbageAnswer(const FakeFaxRequest& request)
    {
        QByteArray message = request.message.left(6);
        message[5] = char(uint8_t(message[5]) | 0x80);
        message.append("\x03\x01\x00\x07\x00", 5);
        return message;
    }

    // Answers every request of Ack's form with the result (its other
    // elements filled by fill), or with an answer that does not decode when
    // result is 0.
    template <class Ack>
    void AnswerEach(int result, std::function<void(Ack&)> fill = std::function<void(Ack&)>())
    {
        server.OnRequest(Ack::kProInd, Ack::kMsgType,
                         [this, result, fill](const FakeFaxRequest& request)
                         {
                             if (result == 0)
                             {
                                 server.SendMessageTo(request.from, GarbageAnswer(request));
                                 return;
                             }
                             Ack ack;
                             if (fill)
                                 fill(ack);
                             Vexo_Line_Set_Result(uint16_t(result), 0, &ack.result);
                             server.Answer(request, ack);
                         });
    }

    AccountEventRecorder events;
};

// Waits for the server, then lets the client take what the server sent.
inline void Settle(int ms = 50)
{
    QTest::qWait(ms);
}
