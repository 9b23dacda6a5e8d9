// The virtual-printer self-test: once in the background after a user's first
// login, and on demand for the options dialog.

#include "CObjControl.h"
#include "CPrinterSelfTest.h"
#include "ConvertThread.h"

bool CObjControl::checkVirtualPrinter()
{
    return CPrinterSelfTest().CheckNow();
}

void CObjControl::slot_checkVirtualPrinter()
{
    if (m_pConvertThread != nullptr && !m_pConvertThread->isRunning())
        m_pConvertThread->start(QThread::InheritPriority);
}
