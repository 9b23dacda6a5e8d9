#pragma once

// The kinds of message a worker thread leaves for the GUI thread.
enum MSG_POOL_TYPE
{
    MSG_POOL_MODEM_FAX = 0,     // a fax the modem received and saved
    MSG_POOL_MODEM_MESSAGE = 1, // a status text of the modem
    MSG_POOL_CONVERT_DOC = 2,   // the result of the conversion self-test
};

// The base of the messages in the message pool. The producer creates one
// with new and pushes it; the pool deletes it after the GUI thread has
// handled it.
class CMsgPoolType
{
public:
    virtual int GetType() const = 0;
    virtual ~CMsgPoolType() = default;
};
