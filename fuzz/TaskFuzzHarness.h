#pragma once

// The fax tasks that read the server's answers, run as the client runs them:
// a hub in a program folder of its own, logged in with its stores open, and
// connected over loopback TCP to a listener that takes every request and
// answers nothing itself. Each input becomes a series of answers that reach
// the hub as frames from the connection, on the running task's call
// references, with one-second ticks in between where the input asks.

#include <cstddef>
#include <cstdint>

class CInterfaceTask;
class CObjFaxInfoDB;

namespace TaskFuzzHarness
{
// Sets everything up on the first call; the user's fax-box store.
CObjFaxInfoDB& Store();

// Queues the task (the hub owns it and is its host), feeds it the input,
// then clears the queue and every call reference, so no state but the
// stores' rows and the settings outlives the call.
//
// Input: records of [length lo][length hi][message bytes]; a length of 0 is
// a one-second tick. The message's header gets the answer flag and one of
// the task's call references (chosen by its own callref bytes).
void Run(CInterfaceTask* task, const uint8_t* data, size_t size);
} // namespace TaskFuzzHarness
