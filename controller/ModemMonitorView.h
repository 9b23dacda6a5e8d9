#pragma once

#include <QString>

// The monitor the local fax modem's reports are logged in, as the
// controller sees it: the window lives above the controller.
class ModemMonitorView
{
public:
    virtual ~ModemMonitorView() = default;

    // Appends a report; a ring report is highlighted and rings.
    virtual void AddMessage(QString text) = 0;
    // Brought up in front, a minimised monitor too (the user asked for it).
    virtual void ShowInFront() = 0;
    // Brought up by a ringing call.
    virtual void ShowRinging() = 0;
};
