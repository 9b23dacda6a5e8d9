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
        if (m_vecMsg.empty())
            return;
        message.reset(m_vecMsg.front());
        m_vecMsg.pop_front();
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
