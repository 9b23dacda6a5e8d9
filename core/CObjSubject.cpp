#include "CObjSubject.h"

#include "CInterfaceObserver.h"

#include <algorithm>

void CObjSubject::Attach(CInterfaceObserver* observer)
{
    if (observer == nullptr)
        return;
    if (m_nDepth > 0)
        m_pending.emplace_back(Request::Attach, observer);
    else
        m_lstObservers.push_back(observer);
}

void CObjSubject::Detach(CInterfaceObserver* observer)
{
    if (m_nDepth > 0)
    {
        m_pending.emplace_back(Request::Detach, observer);
        return;
    }
    auto it = std::find(m_lstObservers.begin(), m_lstObservers.end(), observer);
    if (it != m_lstObservers.end())
        m_lstObservers.erase(it);
}

void CObjSubject::NotifyObservers(CXEvent* event)
{
    // The list cannot change while any delivery runs, so the position stays
    // valid across the calls, nested deliveries included.
    ++m_nDepth;
    for (auto it = m_lstObservers.begin(); it != m_lstObservers.end();)
    {
        CInterfaceObserver* observer = *it;
        ++it;
        // An observer that detached (often on its way to being deleted) is
        // not called again, even though the list still holds it.
        if (!IsDetachPending(observer))
            observer->UpdateObserver(event);
    }
    if (--m_nDepth == 0)
        ApplyPending();
}

bool CObjSubject::IsDetachPending(const CInterfaceObserver* observer) const
{
    return std::any_of(m_pending.begin(), m_pending.end(),
                       [observer](const auto& request)
                       { return request.first == Request::Detach && request.second == observer; });
}

void CObjSubject::ApplyPending()
{
    std::vector<std::pair<Request, CInterfaceObserver*>> pending;
    pending.swap(m_pending);
    for (const auto& [request, observer] : pending)
    {
        if (request == Request::Attach)
            m_lstObservers.push_back(observer);
        else
            m_lstObservers.remove(observer);
    }
}
