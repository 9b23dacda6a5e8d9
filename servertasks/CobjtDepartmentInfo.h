#pragma once

#include "CInterfaceTask.h"

// Asks for the account's department list. The request goes without a call
// reference, so the hub drops its answers and a started task ends by its
// time limit; the departments are not used.
class CobjtDepartmentInfo : public CInterfaceTask
{
public:
    CobjtDepartmentInfo();

protected:
    void Process(int kind, void* data, int length) override;
};
