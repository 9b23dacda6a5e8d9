#pragma once

#include <deque>
#include <functional>
#include <mutex>

class CMsgPoolType;

// The one way worker threads (modem receiver, conversion self-test) cause
// work on the GUI thread: they push messages, the GUI thread takes one out
// per timer tick and hands it to the handler. The pool owns the messages.
//
// Push is safe on any thread against DispatchOne on the GUI thread; the
// handler runs outside the lock, so it may push or dispatch itself.
class CObjMsgPool
{
public:
    // Called with the message's type and the message; the pool deletes the
    // message after the handler returns.
    using Handler = std::function<void(int type, CMsgPoolType* message)>;

    // Whether a message can be handled now; one that cannot waits in the
    // pool, in its place, while later ones pass it.
    using Readiness = std::function<bool(const CMsgPoolType& message)>;

    explicit CObjMsgPool(Handler handler = nullptr, Readiness ready = nullptr)
        : m_handler(std::move(handler)), m_ready(std::move(ready))
    {
    }
    // Deletes the messages still waiting, unhandled.
    ~CObjMsgPool();
    CObjMsgPool(const CObjMsgPool&) = delete;
    CObjMsgPool& operator=(const CObjMsgPool&) = delete;

    // Takes ownership; a null message is kept and later removed unhandled.
    void Push(CMsgPoolType* message);
    // Hands the oldest message that is ready to the handler, then deletes
    // it. Nothing when no message is ready.
    void DispatchOne();
    void Clear();
    int Count() const;

private:
    Handler m_handler;
    Readiness m_ready;
    mutable std::mutex m_mutex;
    std::deque<CMsgPoolType*> m_vecMsg;
};
