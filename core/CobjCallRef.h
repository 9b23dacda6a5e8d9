#pragma once

#include "CInterfaceObserver.h"

#include <cstdint>
#include <functional>

class CInterfaceSubject;

// The call references that tie a server answer to the task that asked:
// 31 references, 1 to 31 (0 carries no reference). A reference nobody gives
// back is reclaimed on the 35th one-second tick after it was taken or
// delayed. The hub starts a task only while more than 15 are free, so
// whatever frees references tells it (SetOnEnoughFree) and the queue goes on.
// GUI thread only.
class CobjCallRef : public CInterfaceObserver
{
public:
    static constexpr int kRefCount = 32; // entry 0 is never handed out
    static constexpr int kMaxAge = 35;

    // Attaches itself to the subject; detaches in the destructor.
    explicit CobjCallRef(CInterfaceSubject* subject);
    ~CobjCallRef() override;
    CobjCallRef(const CobjCallRef&) = delete;
    CobjCallRef& operator=(const CobjCallRef&) = delete;

    void UpdateObserver(CXEvent* event) override;

    // The next free reference after the last one handed out, or -1.
    int GetCallRef(int taskType, int uid);
    // False (and an error line) for a free or out-of-range reference.
    bool FreeCallRef(int ref);
    // Frees every reference, as after the connection they were taken on was
    // lost: no answer can come for them any more.
    void FreeAll();
    // Called whenever freeing makes HasEnoughFree() true again.
    void SetOnEnoughFree(std::function<void()> onEnoughFree)
    {
        m_onEnoughFree = std::move(onEnoughFree);
    }
    // Restarts the age of a reference in use.
    bool DelayCallRef(int ref);
    bool HasEnoughFree() const { return m_nFree > 15; }
    // The task id holding the reference; 0 outside 1..31 or when free.
    int GetUID(int ref) const;
    // The type of the task holding the reference; 0 outside 1..31 or when free.
    int GetTaskType(int ref) const;
    // Some reference in use names the task id: answers may still come for it.
    bool IsUIDHeld(int uid) const;
    int GetFreeCount() const { return m_nFree; }

private:
    struct Entry
    {
        int32_t nAge = 0; // 0 = free
        int32_t nTaskType = 0;
        int32_t nUID = 0;
    };

    static bool IsValidRef(int ref) { return ref >= 1 && ref < kRefCount; }
    int FindFree(int from, int to) const;
    void Age();

    CInterfaceSubject* m_pSubject;
    std::function<void()> m_onEnoughFree;
    int32_t m_nLast = 0;
    // Starts one above the 31 references: it reads 1 when all are in use.
    int32_t m_nFree = kRefCount;
    Entry m_vecRef[kRefCount];
};
