#pragma once

// Every event class of the client: each passes its fixed type id to the base
// and keeps copies of its fields, in the order its constructor takes them.

#include "CXEvent.h"

#include <string>
#include <vector>

class XLoginEvent : public CXEvent
{
public:
    // 0 request sent, 1 refused or unreadable, 2 accepted, 3 the login task
    // is being destroyed, 4 the login is complete (post-login set-up begins),
    // 5 no answer came within the login's time limit.
    explicit XLoginEvent(int state) : CXEvent(XEVENT_LOGIN), m_nState(state) {}
    int m_nState;
};

class XCloseSocketEvent : public CXEvent
{
public:
    XCloseSocketEvent() : CXEvent(XEVENT_CLOSE_SOCKET) {}
};

class XConnectSocketEvent : public CXEvent
{
public:
    XConnectSocketEvent() : CXEvent(XEVENT_CONNECT_SOCKET) {}
};

// The last frame has left: the connection is free again.
class XSendSocketEvent : public CXEvent
{
public:
    XSendSocketEvent() : CXEvent(XEVENT_SEND_SOCKET) {}
};

class XGetRPoolListEvent : public CXEvent
{
public:
    XGetRPoolListEvent(int listId, int remain)
        : CXEvent(XEVENT_GET_RPOOL_LIST), m_nListId(listId), m_nRemain(remain)
    {
    }
    int m_nListId;
    int m_nRemain; // 0 = finished
};

class XGetRPoolRetrEvent : public CXEvent
{
public:
    XGetRPoolRetrEvent(char state, int done, int total)
        : CXEvent(XEVENT_GET_RPOOL_RETR), m_cState(state), m_nDone(done), m_nTotal(total)
    {
    }
    char m_cState; // 2 = finished
    int m_nDone;
    int m_nTotal;
};

class XGetFaxListEvent : public CXEvent
{
public:
    explicit XGetFaxListEvent(int count, int cutPool = -1)
        : CXEvent(XEVENT_GET_FAX_LIST), m_nCount(count), m_nCutPool(cutPool)
    {
    }
    int m_nCount; // faxes fetched so far; 0 = the fetch has finished
    // The box (pool) whose list the server never ended and that was cut
    // after its bound; -1 for none.
    int m_nCutPool;
};

class XDownFaxContentEvent : public CXEvent
{
public:
    XDownFaxContentEvent(int faxId, char state, int bytes, int total)
        : CXEvent(XEVENT_DOWN_FAX_CONTENT), m_nFaxId(faxId), m_cState(state), m_nBytes(bytes),
          m_nTotal(total)
    {
    }
    int m_nFaxId;
    char m_cState; // 0 in progress, 2 finished
    int m_nBytes;
    int m_nTotal;
};

class XPutFaxContentEvent : public CXEvent
{
public:
    XPutFaxContentEvent(int faxId, int kind, char state, int total, int sent)
        : CXEvent(XEVENT_PUT_FAX_CONTENT), m_nFaxId(faxId), m_nKind(kind), m_cState(state),
          m_nTotal(total), m_nSent(sent)
    {
    }
    int m_nFaxId;
    int m_nKind; // pool type
    static constexpr char kFinished = 2;
    static constexpr char kRefused = 3; // never sent; m_strReason says why
    // An earlier upload of the fax was cut before the server's answer, and
    // whether the server kept it cannot be told (m_strReason says why): not
    // sent again, the fax waits in the outbox.
    static constexpr char kUndecided = 4;
    char m_cState; // 2 finished, 3 refused, 4 undecided, else in progress
    int m_nTotal;
    int m_nSent;
    // Once finished: the id the server gave the fax (its id in the sent box).
    uint32_t m_nServerId = 0;
    // Finished without this upload: the server had kept an earlier one.
    bool m_bFoundOnServer = false;
    std::string m_strReason; // GBK
};

// An upload converts the fax's changed attachments first: the file being
// converted and its page, as the converter reports them.
class XConvertProgressEvent : public CXEvent
{
public:
    XConvertProgressEvent(int faxId, int document, int documents, std::string name, int pagesDone,
                          int page, int pages)
        : CXEvent(XEVENT_CONVERT_PROGRESS), m_nFaxId(faxId), m_nDocument(document),
          m_nDocuments(documents), m_strName(std::move(name)), m_nPagesDone(pagesDone),
          m_nPage(page), m_nPages(pages)
    {
    }
    int m_nFaxId;
    int m_nDocument; // from 1
    int m_nDocuments;
    std::string m_strName; // GBK, the file's name
    int m_nPagesDone;
    int m_nPage;  // 0: not known
    int m_nPages; // 0: not known
};

class XTaskEndEvent : public CXEvent
{
public:
    // The ended task's type, or 0 after several tasks of one type ended together.
    explicit XTaskEndEvent(int taskType) : CXEvent(XEVENT_TASK_END), m_nTaskType(taskType) {}
    int m_nTaskType;
};

class XShowTipEvent : public CXEvent
{
public:
    XShowTipEvent(char level, const std::string& text)
        : CXEvent(XEVENT_SHOW_TIP), m_cLevel(level), m_strText(text)
    {
    }
    char m_cLevel; // 1 show the text, 2 show a fixed notice
    std::string m_strText;
};

class XUpdateEvent : public CXEvent
{
public:
    explicit XUpdateEvent(int result) : CXEvent(XEVENT_UPDATE), m_nResult(result) {}
    int m_nResult;
};

class XModemDeviceEvent : public CXEvent
{
public:
    XModemDeviceEvent(const std::string& text, bool ringing)
        : CXEvent(XEVENT_MODEM_DEVICE), m_strText(text), m_bRinging(ringing)
    {
    }
    std::string m_strText;
    bool m_bRinging;
};

class XModemNewfaxEvent : public CXEvent
{
public:
    XModemNewfaxEvent() : CXEvent(XEVENT_MODEM_NEWFAX) {}
};

class XMarketNumTotalEvent : public CXEvent
{
public:
    XMarketNumTotalEvent(const std::string& country, const std::string& province,
                         const std::string& city, const std::string& vocation, int total)
        : CXEvent(XEVENT_MARKET_NUM_TOTAL), m_strCountry(country), m_strProvince(province),
          m_strCity(city), m_strVocation(vocation), m_nTotal(total)
    {
    }
    std::string m_strCountry;
    std::string m_strProvince;
    std::string m_strCity;
    std::string m_strVocation;
    int m_nTotal;
};

class XgetMarketingTreeEvent : public CXEvent
{
public:
    XgetMarketingTreeEvent() : CXEvent(XEVENT_GET_MARKETING_TREE) {}
};

// The one-second tick: task time-outs, call-reference aging, heartbeat.
class XTimerLoopEvent : public CXEvent
{
public:
    XTimerLoopEvent() : CXEvent(XEVENT_TIMER_LOOP) {}
};

class XAppQuitEvent : public CXEvent
{
public:
    XAppQuitEvent() : CXEvent(XEVENT_APP_QUIT) {}
};

class XModifyPassEvent : public CXEvent
{
public:
    explicit XModifyPassEvent(char result) : CXEvent(XEVENT_MODIFY_PASS), m_cResult(result) {}
    char m_cResult; // 1 changed, 0 refused
};

class XBalanceUpdateEvent : public CXEvent
{
public:
    explicit XBalanceUpdateEvent(int balance) : CXEvent(XEVENT_BALANCE_UPDATE), m_nBalance(balance)
    {
    }
    int m_nBalance; // in fen
};

class XGetStateFinishEvent : public CXEvent
{
public:
    XGetStateFinishEvent() : CXEvent(XEVENT_GET_STATE_FINISH) {}
};

class XFaxStateChangeEvent : public CXEvent
{
public:
    XFaxStateChangeEvent(int faxId, int poolType)
        : CXEvent(XEVENT_FAX_STATE_CHANGE), m_nFaxId(faxId), m_nPoolType(poolType)
    {
    }
    int m_nFaxId;
    int m_nPoolType; // 1 sent, 2 marketing, 3 server conversion pool
};

// The server's answer to one request of a fax operation (pause, continue,
// stop, delete): the ids it named, and whether the server carried it out.
// What follows locally (a deletion) waits for this answer.
class XOperateFaxEvent : public CXEvent
{
public:
    XOperateFaxEvent(int poolType, int opCode, std::vector<uint32_t> faxIds, bool accepted)
        : CXEvent(XEVENT_OPERATE_FAX), m_nPoolType(poolType), m_nOpCode(opCode),
          m_faxIds(std::move(faxIds)), m_bAccepted(accepted)
    {
    }
    int m_nPoolType;
    int m_nOpCode; // 1 pause, 2 continue, 3 stop, 4 delete
    std::vector<uint32_t> m_faxIds;
    bool m_bAccepted;
};
