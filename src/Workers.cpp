#include "Workers.h"

#include <atomic>
#include <cstdlib>

#include "WindowsApi.h"

#ifndef _WIN32
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace {

// Without a setting, more threads than this have not paid: the load and
// the emission wait on memory, not on arithmetic.
constexpr unsigned DefaultMaxThreads = 8;

// Jobs of one call that get a thread of their own; any beyond run on the
// calling thread.
constexpr unsigned MaxJobs = 2 * MaxThreads + 2;

struct JobCall {
  void (*Job)(void*, unsigned);
  void* Context;
  unsigned Index;
  std::atomic<bool>* Failed;
};

// A job's exception stays on its thread: it is caught and counted as a failure.
void RunCaught(const JobCall& Call)
{
  try {
    Call.Job(Call.Context, Call.Index);
  } catch (...) {
    Call.Failed->store(true, std::memory_order_relaxed);
  }
}

#ifdef _WIN32

using ThreadHandle = HANDLE;

unsigned Processors()
{
  DWORD_PTR Process = 0, System = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &Process, &System) && Process != 0) {
    unsigned Count = 0;
    for (; Process != 0; Process &= Process - 1)
      ++Count;
    return Count;
  }
  SYSTEM_INFO Info;
  GetSystemInfo(&Info);
  return static_cast<unsigned>(Info.dwNumberOfProcessors);
}

DWORD WINAPI RunJob(LPVOID Parameter)
{
  RunCaught(*static_cast<const JobCall*>(Parameter));
  return 0;
}

// Console events reach a thread of their own on Windows: nothing to block.
struct SignalsBlocked {
  SignalsBlocked() {}
};

bool StartThread(JobCall& Call, ThreadHandle& Thread)
{
  Thread = CreateThread(nullptr, 0, RunJob, &Call, 0, nullptr);
  return Thread != nullptr;
}

void JoinThread(ThreadHandle Thread)
{
  WaitForSingleObject(Thread, INFINITE);
  CloseHandle(Thread);
}

#else

using ThreadHandle = pthread_t;

unsigned Processors()
{
#ifdef __linux__
  cpu_set_t Set;
  if (::sched_getaffinity(0, sizeof Set, &Set) == 0) {
    const int Count = CPU_COUNT(&Set);
    if (Count > 0)
      return static_cast<unsigned>(Count);
  }
#endif
  const long Online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return Online > 0 ? static_cast<unsigned>(Online) : 1u;
}

void* RunJob(void* Parameter)
{
  RunCaught(*static_cast<const JobCall*>(Parameter));
  return nullptr;
}

// While threads are started, the calling thread blocks every signal it can,
// so that the new threads begin (and stay) with them blocked; its own mask
// comes back afterwards. Faults (SIGSEGV and its kin) cannot be held off
// this way and still end the process.
class SignalsBlocked {
public:
  SignalsBlocked()
  {
    sigset_t All;
    sigfillset(&All);
    Blocked = ::pthread_sigmask(SIG_BLOCK, &All, &Before) == 0;
  }
  ~SignalsBlocked()
  {
    if (Blocked)
      ::pthread_sigmask(SIG_SETMASK, &Before, nullptr);
  }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
  sigset_t Before;
  bool Blocked;
};

bool StartThread(JobCall& Call, ThreadHandle& Thread)
{
  return ::pthread_create(&Thread, nullptr, RunJob, &Call) == 0;
}

void JoinThread(ThreadHandle Thread)
{
  ::pthread_join(Thread, nullptr);
}

#endif

}  // namespace

unsigned ThreadsFor(const char* Setting, unsigned Processors)
{
  if (Setting != nullptr && *Setting >= '1' && *Setting <= '9') {
    unsigned Value = 0;
    const char* P = Setting;
    for (; *P >= '0' && *P <= '9' && Value <= MaxThreads; ++P)
      Value = Value * 10 + static_cast<unsigned>(*P - '0');
    if (*P == '\0' && Value >= 1 && Value <= MaxThreads)
      return Value;
  }
  if (Processors == 0)
    return 1;
  return Processors < DefaultMaxThreads ? Processors : DefaultMaxThreads;
}

unsigned WorkerCount()
{
  static const unsigned Count = ThreadsFor(std::getenv("TOVAMAR_THREADS"), Processors());
  return Count;
}

bool RunWorkers(unsigned Count, void (*Job)(void*, unsigned), void* Context)
{
  std::atomic<bool> Failed{false};
  JobCall Calls[MaxJobs];
  ThreadHandle Threads[MaxJobs];
  bool Started[MaxJobs] = {};
  const unsigned Threaded = Count < MaxJobs ? Count : MaxJobs;
  {
    const SignalsBlocked Quiet;
    for (unsigned Index = 1; Index < Threaded; ++Index) {
      Calls[Index] = JobCall{Job, Context, Index, &Failed};
      Started[Index] = StartThread(Calls[Index], Threads[Index]);
    }
  }
  for (unsigned Index = 0; Index < Count; ++Index)
    if (Index >= Threaded || !Started[Index])
      RunCaught(JobCall{Job, Context, Index, &Failed});
  for (unsigned Index = 1; Index < Threaded; ++Index)
    if (Started[Index])
      JoinThread(Threads[Index]);
  return !Failed.load(std::memory_order_relaxed);
}
