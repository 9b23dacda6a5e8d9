/*
 * Keeps raw message pointers, pushed from any thread, in a deque guarded by a mutex. DispatchOne
 * removes one message under the lock, then deletes it through a unique_ptr after the handler has
 * run outside the lock.
 */
#include "CObjMsgPool.h"

#include "CMsgPoolType.h"

#include <memory>

CObjMsgPool::~CObjMsgPool()
{
    Clear();
}

void CObjMsgPool::Push(CMsgPoolType* message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_vecMsg.push_back(message);
}

void CObjMsgPool::DispatchOne()
{
    std::unique_ptr<CMsgPoolType> message;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_vecMsg.begin();
        // A null entry, or no readiness check at all, stops the scan at once, so without a check
        // the oldest message is always taken.
        while (it != m_vecMsg.end() && *it && m_ready && !m_ready(**it))
            ++it;
        if (it == m_vecMsg.end())
            return;
        message.reset(*it);
        m_vecMsg.erase(it);
    }
    if (message && m_handler)
        m_handler(message->GetType(), message.get());
}

void CObjMsgPool::Clear()
{
    std::deque<CMsgPoolType*> messages;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        messages.swap(m_vecMsg);
    }
    for (CMsgPoolType* message : messages)
        delete message;
}

int CObjMsgPool::Count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_vecMsg.size());
}
