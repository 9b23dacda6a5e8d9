/*
 * Sets up each hub test: HubFixture creates the singleton through GetObjMain inside a temporary
 * program folder with a fake clock, attaches an EventRecorder to its subject, and releases the hub
 * on destruction. ProbeTask runs one request and answer: on TASK_CALL_START it sends a framed
 * balance request on a newly taken call reference, and a successful answer frees the reference and
 * ends the task. Tick pushes timer-loop events so timed work advances without real waiting.
 */
#pragma once

// A hub in a temporary program folder with a fake clock, a recorder of its
// events, and a probe task that asks the server for the balance the way
// every server task sends its requests.

#include "CInterfaceObserver.h"
#include "CInterfaceTask.h"
#include "CObjMain.h"
#include "CObjSubject.h"
#include "CobjCallRef.h"
#include "FakeClock.h"
#include "GbkCodec.h"
#include "LineCodec.h"
#include "LineFrame.h"
#include "TempProgramFolder.h"
#include "XEvents.h"

#include <QtTest>

#include <functional>
#include <vector>

// Keeps the type of every event the subject delivers, in arrival order; the extra vectors hold
// details of two event kinds so tests can compare them directly.
class EventRecorder : public CInterfaceObserver
{
public:
    void UpdateObserver(CXEvent* event) override
    {
        types.push_back(event->GetType());
        if (event->GetType() == XEVENT_TASK_END)
            endedTypes.push_back(static_cast<XTaskEndEvent*>(event)->m_nTaskType);
        if (event->GetType() == XEVENT_MODEM_DEVICE)
        {
            // The casts rely only on the type tag; text and ringing flag go into parallel vectors,
            // so entry i of each comes from the same device event.
            auto* device = static_cast<XModemDeviceEvent*>(event);
            modemTexts.push_back(device->m_strText);
            ringing.push_back(device->m_bRinging);
        }
    }
    int Count(int type) const { return int(std::count(types.begin(), types.end(), type)); }

    std::vector<int> types;
    std::vector<int> endedTypes;
    std::vector<std::string> modemTexts;
    std::vector<bool> ringing;
};

// Sends one balance request on a call reference of its own and ends on the
// answer, returning the reference.
class ProbeTask : public CInterfaceTask
{
public:
    explicit ProbeTask(int type, std::vector<int>* journal = nullptr)
        : CInterfaceTask(type), m_journal(journal)
    {
    }
    // onDestroy lets a test see when the hub deletes the task, for example after a refused AddTask
    // or at release.
    ~ProbeTask() override
    {
        if (onDestroy)
            onDestroy();
    }

    int sentRef = 0;
    int answers = 0;
    std::function<void()> onDestroy;

protected:
    void Process(int kind, void* data, int length) override
    {
        if (kind == TASK_CALL_START)
            SendRequest();
        else if (kind == TASK_CALL_MESSAGE)
            TakeAnswer(static_cast<const uint8_t*>(data), length);
    }

private:
    void SendRequest()
    {
        // The reference is taken under this task's type and uid; the hub routes the answer back
        // only to a running task of that type.
        sentRef = GetCallRefPool()->GetCallRef(m_nTaskType, m_nUID);
        LINE_MSG_Auth_Balance_Info request;
        Vexo_Line_Set_Head(uint16_t(sentRef), LINE_PRO_AUTH, 0, 0, 0, 0,
                           LINE_MSG_Auth_Balance_Info::kMsgType, &request.head);
        Vexo_Line_Set_Segment(21, &request.segment_ind);
        uint8_t frame[LINE_FRAME_MAX_SEND] = {};
        // Packing starts four bytes in, leaving room for the frame head written at the front; the
        // returned length is what goes to the socket.
        const int packed = Vexo_Line_Pack_Msg(frame + 4, LINE_PACK_CAPACITY, &request);
        const int length = Vexo_Line_Put_Frame_Head(packed, frame);
        Host().SendData(frame, length);
        if (m_journal)
            m_journal->push_back(m_nUID);
    }

    void TakeAnswer(const uint8_t* message, int length)
    {
        LINE_MSG_Auth_Balance_Info_Ack ack;
        ++answers;
        if (Vexo_Line_Unpack_Msg(message, length, &ack) != 1)
            return;
        // Any answer that unpacks returns the reference to the pool, but only result code 200 ends
        // the task.
        GetCallRefPool()->FreeCallRef(ack.head.callref);
        if (ack.result.present && ack.result.result_code == 200)
            EndTask(); // gone from here on
    }

    std::vector<int>* m_journal;
};

class HubFixture
{
public:
    HubFixture()
    {
        hub = GetObjMain();
        hub->GetSubject()->Attach(&events);
    }
    ~HubFixture()
    {
        if (hub)
            hub->GetSubject()->Detach(&events);
        CObjMain::Release();
    }

    // Lines of the hub's own log that hold the text.
    int LogCount(const char* utf8) const
    {
        // The log is reread on each call, and count finds every occurrence, so two matches on one
        // line count as two.
        const QString log = QString::fromUtf8(folder.ReadFile(QStringLiteral("Data/Run.txt")));
        return log.count(QString::fromUtf8(utf8));
    }
    bool LogHas(const char* utf8) const { return LogCount(utf8) > 0; }

    void Tick(int count = 1)
    {
        XTimerLoopEvent tick;
        for (int i = 0; i < count; ++i)
            hub->Notify(&tick);
    }

    // Constructed before the constructor body runs, so the folder and clock are in place when
    // GetObjMain builds the hub, and still exist while the destructor releases it.
    TempProgramFolder folder;
    FakeClock clock;
    EventRecorder events;
    CObjMain* hub = nullptr;
};
