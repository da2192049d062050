#include "Workers.h"

#include <vector>

#include "WindowsApi.h"

#ifndef _WIN32
#include <pthread.h>
#include <unistd.h>
#endif

namespace {

constexpr unsigned MaxWorkers = 8;

struct JobCall {
  void (*Job)(void*, unsigned);
  void* Context;
  unsigned Index;
};

#ifdef _WIN32

using ThreadHandle = HANDLE;

unsigned Cores()
{
  SYSTEM_INFO Info;
  GetSystemInfo(&Info);
  return static_cast<unsigned>(Info.dwNumberOfProcessors);
}

DWORD WINAPI RunJob(LPVOID Parameter)
{
  const JobCall* Call = static_cast<const JobCall*>(Parameter);
  Call->Job(Call->Context, Call->Index);
  return 0;
}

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

unsigned Cores()
{
  const long Online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return Online > 0 ? static_cast<unsigned>(Online) : 0u;
}

void* RunJob(void* Parameter)
{
  const JobCall* Call = static_cast<const JobCall*>(Parameter);
  Call->Job(Call->Context, Call->Index);
  return nullptr;
}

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

unsigned WorkerCount()
{
  const unsigned Count = Cores();
  if (Count == 0)
    return 1;
  return Count < MaxWorkers ? Count : MaxWorkers;
}

void RunWorkers(unsigned Count, void (*Job)(void*, unsigned), void* Context)
{
  std::vector<JobCall> Calls;
  for (unsigned Index = 0; Index < Count; ++Index)
    Calls.push_back(JobCall{Job, Context, Index});
  std::vector<ThreadHandle> Threads;
  std::vector<unsigned> Unstarted;
  for (unsigned Index = 1; Index < Count; ++Index) {
    ThreadHandle Thread;
    if (StartThread(Calls[Index], Thread))
      Threads.push_back(Thread);
    else
      Unstarted.push_back(Index);
  }
  if (Count > 0)
    Job(Context, 0);
  for (unsigned Index : Unstarted)
    Job(Context, Index);
  for (ThreadHandle Thread : Threads)
    JoinThread(Thread);
}
