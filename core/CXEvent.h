#pragma once

#include <cstdint>

// The type ids of every event of the client. The numbers are fixed: 2 and 3
// are not used; 7 and 8 have classes and a consumer, but nothing posts them.
enum XEVENT_TYPE
{
    XEVENT_LOGIN = 1,
    XEVENT_CLOSE_SOCKET = 4,
    XEVENT_CONNECT_SOCKET = 5,
    XEVENT_SEND_SOCKET = 6,
    XEVENT_GET_RPOOL_LIST = 7,
    XEVENT_GET_RPOOL_RETR = 8,
    XEVENT_GET_FAX_LIST = 9,
    XEVENT_DOWN_FAX_CONTENT = 10,
    XEVENT_PUT_FAX_CONTENT = 11,
    XEVENT_TASK_END = 12,
    XEVENT_SHOW_TIP = 13,
    XEVENT_UPDATE = 14,
    XEVENT_MODEM_DEVICE = 15,
    XEVENT_MODEM_NEWFAX = 16,
    XEVENT_MARKET_NUM_TOTAL = 17,
    XEVENT_GET_MARKETING_TREE = 18,
    XEVENT_TIMER_LOOP = 19,
    XEVENT_APP_QUIT = 20,
    XEVENT_MODIFY_PASS = 21,
    XEVENT_BALANCE_UPDATE = 22,
    XEVENT_GET_STATE_FINISH = 23,
    XEVENT_FAX_STATE_CHANGE = 24,
    XEVENT_OPERATE_FAX = 25,
    XEVENT_CONVERT_PROGRESS = 26,
};

// The base of every event. A poster builds an event on its stack, hands it
// to the hub for one synchronous delivery and destroys it afterwards; an
// observer checks GetType and casts to the subclass to read its fields.
class CXEvent
{
public:
    explicit CXEvent(int32_t type) : m_nType(type) {}
    virtual ~CXEvent() = default;

    int32_t GetType() const { return m_nType; }

private:
    int32_t m_nType;
};
