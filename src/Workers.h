// Work spread over the processor's cores: a few jobs run at once, each on a
// thread of its own, and the caller waits for all of them. Threads come from
// the platform (POSIX threads, or the Windows API), in this module alone.
// Worker threads block the signals that end a run, so that the interrupt
// handler always runs on the main thread.
#pragma once

#include <cstddef>
#include <type_traits>

// The most threads a run uses at once, whatever TOVAMAR_THREADS says.
inline constexpr unsigned MaxThreads = 64;

// How many threads a large job may use: TOVAMAR_THREADS when it holds a
// whole number from 1 to MaxThreads (1: everything on the calling thread),
// else the processors this process may run on, at most 8.
unsigned WorkerCount();

// The same from the variable's text (null when it is not set) and the
// processors at hand: the rule of WorkerCount, for the tests.
unsigned ThreadsFor(const char* Setting, unsigned Processors);

// Runs Job(Context, 0) to Job(Context, Count - 1) at once and returns when
// all have ended: every thread started is joined on every path. Job 0 runs
// on the calling thread; a job whose thread cannot be started runs there
// too, after it. False when a job failed by an exception (memory that could
// not be had inside a standard container): the caller gives up the work.
[[nodiscard]] bool RunWorkers(unsigned Count, void (*Job)(void* Context, unsigned Index), void* Context);

// The same for any callable taking the job's index.
template <class Callable>
[[nodiscard]] bool RunWorkers(unsigned Count, Callable&& Body)
{
  return RunWorkers(
      Count, [](void* Context, unsigned Index) { (*static_cast<std::remove_reference_t<Callable>*>(Context))(Index); },
      &Body);
}
