#pragma once

class CXEvent;

// Anything that listens to the client's events. Deliveries are synchronous:
// the event lives only while UpdateObserver runs.
class CInterfaceObserver
{
public:
    virtual void UpdateObserver(CXEvent* event) = 0;
    virtual ~CInterfaceObserver() = default;
};
