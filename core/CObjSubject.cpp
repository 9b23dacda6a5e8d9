#include "CObjSubject.h"

#include "CInterfaceObserver.h"

#include <algorithm>

void CObjSubject::Attach(CInterfaceObserver* observer)
{
    if (observer == nullptr)
        return;
    if (m_nDepth > 0)
        m_mapPending.emplace(true, observer);
    else
        m_lstObservers.push_back(observer);
}

void CObjSubject::Detach(CInterfaceObserver* observer)
{
    if (m_nDepth > 0)
    {
        m_mapPending.emplace(false, observer);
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
    const auto detaches = m_mapPending.equal_range(false);
    return std::any_of(detaches.first, detaches.second,
                       [observer](const auto& request) { return request.second == observer; });
}

void CObjSubject::ApplyPending()
{
    std::multimap<bool, CInterfaceObserver*> pending;
    pending.swap(m_mapPending);
    for (const auto& [attach, observer] : pending)
    {
        if (attach)
            m_lstObservers.push_back(observer);
        else
            m_lstObservers.remove(observer);
    }
}
