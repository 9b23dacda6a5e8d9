#pragma once

#include "CInterfaceSubject.h"

#include <list>
#include <utility>
#include <vector>

// The client's one event subject: calls every attached observer in attach
// order, synchronously, on the poster's thread (the GUI thread).
//
// Deliveries nest: an observer may post an event while it handles one, and
// the inner delivery runs whole before the observer returns. Attach and
// detach requests made during any delivery wait until the outermost delivery
// has ended, so no walk ever sees the list change under it. They are then
// applied in the order they were asked: an observer attached and then
// detached within a delivery ends detached, one detached and then attached
// ends attached (at the end of the list). An observer detached during a
// delivery gets no further call from it (nor from the deliveries it is
// nested in), even when it is attached again in it: it may be deleted right
// after its Detach, and the list never keeps a pointer to it.
class CObjSubject : public CInterfaceSubject
{
public:
    CObjSubject() = default;
    ~CObjSubject() override = default;
    CObjSubject(const CObjSubject&) = delete;
    CObjSubject& operator=(const CObjSubject&) = delete;

    // A null observer is ignored; attaching twice delivers twice.
    void Attach(CInterfaceObserver* observer) override;
    // Outside a delivery removes the first entry of the observer; a request
    // made during a delivery removes every entry of it.
    void Detach(CInterfaceObserver* observer) override;
    void NotifyObservers(CXEvent* event) override;
    void Notify(CXEvent* event) override { NotifyObservers(event); }

    int ObserverCount() const { return int(m_lstObservers.size()); }

private:
    enum class Request
    {
        Attach,
        Detach,
    };

    void ApplyPending();
    bool IsDetachPending(const CInterfaceObserver* observer) const;

    std::list<CInterfaceObserver*> m_lstObservers;
    // Requests made during a delivery, in the order they were made.
    std::vector<std::pair<Request, CInterfaceObserver*>> m_pending;
    int m_nDepth = 0;
};
