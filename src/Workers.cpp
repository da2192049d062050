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

}  // namespace

#ifdef _WIN32

unsigned WorkerCount()
{
  SYSTEM_INFO Info;
  GetSystemInfo(&Info);
  const unsigned Cores = Info.dwNumberOfProcessors > 0 ? static_cast<unsigned>(Info.dwNumberOfProcessors) : 1u;
  return Cores < MaxWorkers ? Cores : MaxWorkers;
}

namespace {

DWORD WINAPI RunJob(LPVOID Parameter)
{
  const JobCall* Call = static_cast<const JobCall*>(Parameter);
  Call->Job(Call->Context, Call->Index);
  return 0;
}

}  // namespace

void RunWorkers(unsigned Count, void (*Job)(void*, unsigned), void* Context)
{
  std::vector<JobCall> Calls;
  for (unsigned Index = 0; Index < Count; ++Index)
    Calls.push_back(JobCall{Job, Context, Index});
  std::vector<HANDLE> Threads;
  std::vector<unsigned> Unstarted;
  for (unsigned Index = 1; Index < Count; ++Index) {
    HANDLE Thread = CreateThread(nullptr, 0, RunJob, &Calls[Index], 0, nullptr);
    if (Thread != nullptr)
      Threads.push_back(Thread);
    else
      Unstarted.push_back(Index);
  }
  if (Count > 0)
    Job(Context, 0);
  for (unsigned Index : Unstarted)
    Job(Context, Index);
  for (HANDLE Thread : Threads) {
    WaitForSingleObject(Thread, INFINITE);
    CloseHandle(Thread);
  }
}

#else

unsigned WorkerCount()
{
  const long Cores = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (Cores < 1)
    return 1;
  return static_cast<unsigned long>(Cores) < MaxWorkers ? static_cast<unsigned>(Cores) : MaxWorkers;
}

namespace {

void* RunJob(void* Parameter)
{
  const JobCall* Call = static_cast<const JobCall*>(Parameter);
  Call->Job(Call->Context, Call->Index);
  return nullptr;
}

}  // namespace

void RunWorkers(unsigned Count, void (*Job)(void*, unsigned), void* Context)
{
  std::vector<JobCall> Calls;
  for (unsigned Index = 0; Index < Count; ++Index)
    Calls.push_back(JobCall{Job, Context, Index});
  std::vector<pthread_t> Threads;
  std::vector<unsigned> Unstarted;
  for (unsigned Index = 1; Index < Count; ++Index) {
    pthread_t Thread;
    if (::pthread_create(&Thread, nullptr, RunJob, &Calls[Index]) == 0)
      Threads.push_back(Thread);
    else
      Unstarted.push_back(Index);
  }
  if (Count > 0)
    Job(Context, 0);
  for (unsigned Index : Unstarted)
    Job(Context, Index);
  for (pthread_t Thread : Threads)
    ::pthread_join(Thread, nullptr);
}

#endif
