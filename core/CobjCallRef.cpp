/*
 * Keeps a fixed table of call references in which each entry holds an age, a task type and a task
 * id, and an age of 0 marks the entry free. GetCallRef sets a free entry's age to 1, and
 * FreeCallRef or FreeAll clears it again. Each timer-loop event from the subject ages every entry
 * in use and reclaims one through FreeCallRef once its age passes kMaxAge. m_nFree counts the free
 * entries, and the callback fires only when freeing crosses the HasEnoughFree threshold.
 */
#include "CobjCallRef.h"

#include "CInterfaceSubject.h"
#include "LocalText.h"
#include "WriteLog.h"
#include "XEvents.h"

CobjCallRef::CobjCallRef(CInterfaceSubject* subject) : m_pSubject(subject)
{
    if (m_pSubject)
        m_pSubject->Attach(this);
}

CobjCallRef::~CobjCallRef()
{
    if (m_pSubject)
        m_pSubject->Detach(this);
}

void CobjCallRef::UpdateObserver(CXEvent* event)
{
    if (event && event->GetType() == XEVENT_TIMER_LOOP)
        Age();
}

int CobjCallRef::FindFree(int from, int to) const
{
    for (int ref = from; ref <= to; ++ref)
        if (m_vecRef[ref].nAge == 0)
            return ref;
    return -1;
}

int CobjCallRef::GetCallRef(int taskType, int uid)
{
    // Handed out in turn, so a reference just returned is reused last and a
    // late answer on it is less likely to meet a new task.
    int ref = FindFree(m_nLast + 1, kRefCount - 1);
    // The search wraps: after m_nLast up to 31 first, then 1 up to m_nLast, so with m_nLast 30 the
    // order is 31, then 1 through 30.
    if (ref < 0)
        ref = FindFree(1, m_nLast);
    if (ref < 0)
    {
        WriteLog(2, "%s", LocalText("获取呼叫参考值失败"));
        return -1;
    }
    m_vecRef[ref] = Entry{1, taskType, uid};
    m_nLast = ref;
    --m_nFree;
    return ref;
}

bool CobjCallRef::FreeCallRef(int ref)
{
    if (!IsValidRef(ref))
    {
        WriteLog(2, LocalText("归还的呼叫参考无效%d"), ref);
        return false;
    }
    if (m_vecRef[ref].nAge == 0)
    {
        WriteLog(2, LocalText("归还的呼叫参考空闲%d"), ref);
        return false;
    }
    // This is read before the entry is cleared, so the callback fires only on the step from 15
    // free to 16, not on every later free.
    const bool wasShort = !HasEnoughFree();
    m_vecRef[ref] = Entry{};
    ++m_nFree;
    if (wasShort && HasEnoughFree() && m_onEnoughFree)
        m_onEnoughFree();
    return true;
}

void CobjCallRef::FreeAll()
{
    // Unlike FreeCallRef, FreeAll always ends with enough free, so being short before is the only
    // condition for the callback.
    const bool wasShort = !HasEnoughFree();
    for (Entry& entry : m_vecRef)
        entry = Entry{};
    m_nFree = kRefCount;
    if (wasShort && m_onEnoughFree)
        m_onEnoughFree();
}

bool CobjCallRef::DelayCallRef(int ref)
{
    if (!IsValidRef(ref) || m_vecRef[ref].nAge == 0)
    {
        WriteLog(2, "%s", LocalText("试图延时一个空闲状态的呼叫参考"));
        return false;
    }
    // Resetting to 1 rather than 0 keeps the entry in use and gives it the full 35 ticks again.
    m_vecRef[ref].nAge = 1;
    return true;
}

int CobjCallRef::GetUID(int ref) const
{
    return IsValidRef(ref) ? m_vecRef[ref].nUID : 0;
}

int CobjCallRef::GetTaskType(int ref) const
{
    return IsValidRef(ref) ? m_vecRef[ref].nTaskType : 0;
}

bool CobjCallRef::IsUIDHeld(int uid) const
{
    for (int ref = 1; ref < kRefCount; ++ref)
        if (m_vecRef[ref].nAge != 0 && m_vecRef[ref].nUID == uid)
            return true;
    return false;
}

void CobjCallRef::Age()
{
    for (int ref = 1; ref < kRefCount; ++ref)
    {
        Entry& entry = m_vecRef[ref];
        if (entry.nAge == 0)
            continue;
        // An entry starts at age 1, so after 35 ticks it reads 36 and is reclaimed on the 35th
        // tick, and the log line shows 36.
        if (++entry.nAge > kMaxAge)
        {
            WriteLog(1, LocalText("呼叫参考%d计时%d秒回收 type:%d UID:%d"), ref, entry.nAge,
                     entry.nTaskType, entry.nUID);
            FreeCallRef(ref);
        }
    }
}
