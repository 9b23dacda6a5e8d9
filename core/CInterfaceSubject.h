#pragma once

class CInterfaceObserver;
class CXEvent;

// The event bus the observers attach to.
class CInterfaceSubject
{
public:
    virtual void Attach(CInterfaceObserver* observer) = 0;
    virtual void Detach(CInterfaceObserver* observer) = 0;
    virtual void NotifyObservers(CXEvent* event) = 0;
    virtual void Notify(CXEvent* event) = 0;
    virtual ~CInterfaceSubject() = default;
};
