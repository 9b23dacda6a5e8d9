/*
 * Gives fax-task tests a hub that is already logged in, with its fax store at hand, and records
 * the events those tasks post. The constructor attaches the recorder before LogIn, so the event
 * that login posts is recorded too. It then takes the store the login opened. The destructor
 * detaches the recorder before the base fixture releases the hub. The static helpers read and
 * write files by GBK path.
 */
#pragma once

// A logged-in hub in a temporary program folder, with the user's real
// "FaxInfo.db" open, connected over TCP to a fake fax server; a fake clock
// and a recorder of the events the fax tasks post.

#include "CInterfaceObserver.h"
#include "CObjCurrentUser.h"
#include "CObjFaxInfoDB.h"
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

#include <QFile>
#include <QtTest>

#include <algorithm>
#include <string>
#include <vector>

class FaxEventRecorder : public CInterfaceObserver
{
public:
    // Every event's type goes into types in arrival order. The types listed below also push their
    // payload into a list of their own, so index i of such a list is the i-th event of that type.
    void UpdateObserver(CXEvent* event) override
    {
        types.push_back(event->GetType());
        switch (event->GetType())
        {
        case XEVENT_GET_FAX_LIST:
            listCounts.push_back(static_cast<XGetFaxListEvent*>(event)->m_nCount);
            break;
        case XEVENT_FAX_STATE_CHANGE:
            stateChanges.push_back(static_cast<XFaxStateChangeEvent*>(event)->m_nFaxId);
            break;
        case XEVENT_DOWN_FAX_CONTENT:
            downloads.push_back(*static_cast<XDownFaxContentEvent*>(event));
            break;
        case XEVENT_PUT_FAX_CONTENT:
            uploads.push_back(*static_cast<XPutFaxContentEvent*>(event));
            break;
        case XEVENT_SHOW_TIP:
            tips.push_back(static_cast<XShowTipEvent*>(event)->m_strText);
            break;
        case XEVENT_TASK_END:
            endedTypes.push_back(static_cast<XTaskEndEvent*>(event)->m_nTaskType);
            break;
        case XEVENT_OPERATE_FAX:
            operations.push_back(*static_cast<XOperateFaxEvent*>(event));
            break;
        case XEVENT_CONVERT_PROGRESS:
            converts.push_back(*static_cast<XConvertProgressEvent*>(event));
            // Runs parallel to converts: the thread each progress event was delivered on, for
            // tests that check which thread posts it.
            convertThreads.push_back(QThread::currentThread());
            break;
        default:
            break;
        }
    }
    int Count(int type) const { return int(std::count(types.begin(), types.end(), type)); }
    // Counts the upload events whose state is 2, the value this helper takes as finished; every
    // other state is skipped.
    int FinishedUploads() const
    {
        return int(std::count_if(uploads.begin(), uploads.end(),
                                 [](const XPutFaxContentEvent& e) { return e.m_cState == 2; }));
    }

    std::vector<int> types;
    std::vector<int> listCounts;
    std::vector<int> stateChanges;
    std::vector<XDownFaxContentEvent> downloads;
    std::vector<XPutFaxContentEvent> uploads;
    std::vector<std::string> tips;
    std::vector<int> endedTypes;
    std::vector<XOperateFaxEvent> operations;
    std::vector<XConvertProgressEvent> converts;
    std::vector<QThread*> convertThreads; // where each came
};

class FaxTaskFixture : public ServerTaskFixture
{
public:
    FaxTaskFixture()
    {
        hub->GetSubject()->Attach(&events);
        LogIn();
        // Read after LogIn, so db is the store that the login left open.
        db = hub->GetFaxInfoDB();
    }
    ~FaxTaskFixture() { hub->GetSubject()->Detach(&events); }

    // Fax tasks get ten seconds by default instead of the base fixture's five.
    bool WaitForIdlePool(int ms = 10000) { return ServerTaskFixture::WaitForIdlePool(ms); }

    // Gives an empty array both when the file cannot be opened and when it is empty.
    static QByteArray ReadPath(const std::string& gbkPath)
    {
        QFile file(GbkCodec::PathFromGbk(gbkPath));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // True only if the file opened for writing, which truncates any old content, and every byte
    // was written. Missing folders are not created.
    static bool WritePath(const std::string& gbkPath, const QByteArray& bytes)
    {
        QFile file(GbkCodec::PathFromGbk(gbkPath));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    FaxEventRecorder events;
    CObjFaxInfoDB* db = nullptr;
};
