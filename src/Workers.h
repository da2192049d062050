// Work spread over the processor's cores: a few jobs run at once, each on a
// thread of its own, and the caller waits for all of them. Threads come from
// the platform (POSIX threads, or the Windows API), in this module alone.
#pragma once

#include <cstddef>

// How many threads a large job may use: the machine's cores, at most 8.
unsigned WorkerCount();

// Runs Job(Context, 0) to Job(Context, Count - 1) at once and returns when
// all have ended. Job 0 runs on the calling thread; a job whose thread
// cannot be started runs there too, after it.
void RunWorkers(unsigned Count, void (*Job)(void* Context, unsigned Index), void* Context);

// The same for any callable taking the job's index.
template <class Callable>
void RunWorkers(unsigned Count, Callable&& Body)
{
  RunWorkers(Count, [](void* Context, unsigned Index) { (*static_cast<Callable*>(Context))(Index); }, &Body);
}
