// The pool runs on the platform's own threads (POSIX threads, the Windows
// API) rather than std::thread and std::mutex: the MinGW-w64 compilers that
// Debian ships for Windows default to the "win32" thread model, whose
// library has no std::thread, std::mutex or std::condition_variable, and
// the program must build with them as it builds with g++, clang and MSVC.
#include "platform/Workers.h"

#include <atomic>
#include <cassert>
#include <cstdlib>
#include <memory>
#include <new>

#include "platform/AddressLimit.h"
#include "platform/WindowsApi.h"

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

// What a new thread runs, made on the heap by the starting thread and
// freed by the new one, whatever the platform's thread call looks like.
struct ThreadStart {
  void (*Body)(void*);
  void* Context;

  static void Run(void* Parameter)
  {
    const std::unique_ptr<ThreadStart> Own(static_cast<ThreadStart*>(Parameter));
    Own->Body(Own->Context);
  }
};

#ifdef _WIN32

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

class Lock {
public:
  void Take() { AcquireSRWLockExclusive(&Handle); }
  void Give() { ReleaseSRWLockExclusive(&Handle); }
  SRWLOCK Handle = SRWLOCK_INIT;
};

class Condition {
public:
  void Wait(Lock& Held) { SleepConditionVariableSRW(&Handle, &Held.Handle, INFINITE, 0); }
  void WakeAll() { WakeAllConditionVariable(&Handle); }

private:
  CONDITION_VARIABLE Handle = CONDITION_VARIABLE_INIT;
};

using ThreadHandle = HANDLE;

// Console events reach a thread of their own on Windows: nothing to block.
struct SignalsBlocked {
  SignalsBlocked() {}
};

bool StartThread(void (*Body)(void*), void* Context, ThreadHandle& Thread)
{
  ThreadStart* Call = new (std::nothrow) ThreadStart{Body, Context};
  if (Call == nullptr)
    return false;
  const LPTHREAD_START_ROUTINE Begin = [](LPVOID Parameter) -> DWORD {
    ThreadStart::Run(Parameter);
    return 0;
  };
  Thread = CreateThread(nullptr, 0, Begin, Call, 0, nullptr);
  if (Thread == nullptr)
    delete Call;
  return Thread != nullptr;
}

void JoinThread(ThreadHandle Thread)
{
  WaitForSingleObject(Thread, INFINITE);
  CloseHandle(Thread);
}

#else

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

class Lock {
public:
  void Take() { ::pthread_mutex_lock(&Handle); }
  void Give() { ::pthread_mutex_unlock(&Handle); }
  pthread_mutex_t Handle = PTHREAD_MUTEX_INITIALIZER;
};

class Condition {
public:
  void Wait(Lock& Held) { ::pthread_cond_wait(&Handle, &Held.Handle); }
  void WakeAll() { ::pthread_cond_broadcast(&Handle); }

private:
  pthread_cond_t Handle = PTHREAD_COND_INITIALIZER;
};

using ThreadHandle = pthread_t;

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

bool StartThread(void (*Body)(void*), void* Context, ThreadHandle& Thread)
{
  ThreadStart* Call = new (std::nothrow) ThreadStart{Body, Context};
  if (Call == nullptr)
    return false;
  void* (*const Begin)(void*) = [](void* Parameter) -> void* {
    ThreadStart::Run(Parameter);
    return nullptr;
  };
  const int Made = ::pthread_create(&Thread, nullptr, Begin, Call);
  if (Made != 0)
    delete Call;
  return Made == 0;
}

void JoinThread(ThreadHandle Thread)
{
  ::pthread_join(Thread, nullptr);
}

#endif

// Holds a lock for as long as it lives.
class Held {
public:
  explicit Held(Lock& Guard) : Guard(Guard) { Guard.Take(); }
  ~Held() { Guard.Give(); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

private:
  Lock& Guard;
};

// A job's exception stays on its thread: it is caught and counted as a failure.
bool RunCaught(void (*Job)(void*, unsigned), void* Context, unsigned Index)
{
  try {
    Job(Context, Index);
    return true;
  } catch (...) {
    return false;
  }
}

// The run's threads: started on first need, one fewer than WorkerCount()
// (the calling thread works too), each waiting for the next batch of jobs.
// A batch ends only once every thread has come back from it, so that no
// thread ever takes a job of the batch after.
class Pool {
public:
  ~Pool() { Stop(); }

  // The pool's threads, started now when they are not yet.
  unsigned Helpers();

  // Jobs 0 to Count - 1 on the pool's threads, and on the calling thread,
  // or, with Beside, Beside(BesideContext) on the calling thread meanwhile.
  bool Run(unsigned Count, void (*Job)(void*, unsigned), void* Context, void (*Beside)(void*) = nullptr,
           void* BesideContext = nullptr);

  void Stop();

  // For the waits of the jobs' users (RunInOrder).
  Lock Guard;

private:
  static void Serve(void* Self);
  void TakeJobs();

  Condition Work;
  Condition Done;
  bool Started = false;
  bool Quit = false;
  unsigned Threads = 0;
  unsigned long long Batch = 0;
  unsigned long long StartBatch = 0;  // the batch the threads were started at
  unsigned Finished = 0;              // threads back from the current batch
  void (*Job)(void*, unsigned) = nullptr;
  void* Context = nullptr;
  unsigned Count = 0;
  std::atomic<unsigned> Next{0};
  std::atomic<bool> Failed{false};
  std::atomic<bool> Running{false};
  ThreadHandle Handles[MaxThreads];
};

Pool& ThePool()
{
  static Pool Workers;
  return Workers;
}

unsigned Pool::Helpers()
{
  if (Started)
    return Threads;
  Started = true;
  StartBatch = Batch;
  const unsigned Wanted = WorkerCount() - 1;
  if (Wanted != 0)
    ShareHeapsUnderAddressLimit();
  const SignalsBlocked Quiet;
  while (Threads < Wanted && StartThread(Serve, this, Handles[Threads]))
    ++Threads;
  return Threads;
}

void Pool::Serve(void* Self)
{
  Pool& Workers = *static_cast<Pool*>(Self);
  unsigned long long Seen;
  {
    const Held Hold(Workers.Guard);
    Seen = Workers.StartBatch;
  }
  for (;;) {
    {
      const Held Hold(Workers.Guard);
      while (Workers.Batch == Seen && !Workers.Quit)
        Workers.Work.Wait(Workers.Guard);
      if (Workers.Quit)
        return;
      Seen = Workers.Batch;
    }
    Workers.TakeJobs();
    const Held Hold(Workers.Guard);
    if (++Workers.Finished == Workers.Threads)
      Workers.Done.WakeAll();
  }
}

void Pool::TakeJobs()
{
  for (unsigned Index; (Index = Next.fetch_add(1, std::memory_order_relaxed)) < Count;)
    if (!RunCaught(Job, Context, Index))
      Failed.store(true, std::memory_order_relaxed);
}

bool Pool::Run(unsigned Count, void (*Job)(void*, unsigned), void* Context, void (*Beside)(void*), void* BesideContext)
{
  [[maybe_unused]] const bool Nested = Running.exchange(true);
  assert(!Nested && "jobs are handed to the pool by one caller at a time, never from inside a job");
  Failed.store(false, std::memory_order_relaxed);
  if (Helpers() == 0 || (Count <= 1 && Beside == nullptr)) {
    for (unsigned Index = 0; Index < Count; ++Index)
      if (!RunCaught(Job, Context, Index))
        Failed.store(true, std::memory_order_relaxed);
  } else {
    {
      const Held Hold(Guard);
      this->Job = Job;
      this->Context = Context;
      this->Count = Count;
      Next.store(0, std::memory_order_relaxed);
      Finished = 0;
      ++Batch;
      Work.WakeAll();
    }
    if (Beside != nullptr)
      Beside(BesideContext);
    else
      TakeJobs();
    const Held Hold(Guard);
    while (Finished < Threads)
      Done.Wait(Guard);
  }
  Running.store(false);
  return !Failed.load(std::memory_order_relaxed);
}

void Pool::Stop()
{
  if (!Started)
    return;
  {
    const Held Hold(Guard);
    Quit = true;
    Work.WakeAll();
  }
  for (unsigned Thread = 0; Thread < Threads; ++Thread)
    JoinThread(Handles[Thread]);
  Threads = 0;
  Started = false;
  Quit = false;
}

// What RunInOrder's threads have in common: which item comes next, which each slot
// holds, how many have been used, and whether the work was given up. A
// producer waiting for its slot and the user waiting for its item are each
// woken alone: the slot's own condition, and the one of made items.
struct Order {
  Order(const OrderedWork& Work, std::size_t Items, unsigned Slots) : Work(Work), Items(Items), Slots(Slots) {}

  const OrderedWork& Work;
  std::size_t Items;
  unsigned Slots;
  std::atomic<std::size_t> NextItem{0};
  std::unique_ptr<std::size_t[]> Holds;  // per slot: the item in it + 1, 0 when none; under the lock
  std::unique_ptr<Condition[]> Freed;    // per slot: its item was used
  Condition Made;                        // an item was made (or the work given up)
  std::size_t Used = 0;                  // under the lock
  bool GivenUp = false;                  // under the lock: a Produce failed
  bool Ended = false;                    // under the lock: a Consume ended the work

  // Makes items as long as there are any, each once its slot is free.
  static void Produce(void* Self, unsigned);
  // Uses every item in order, each once it is made.
  static void Consume(void* Self);

  void GiveUp() { Stop(GivenUp); }
  void End() { Stop(Ended); }

  // Wakes every thread that waits, to find the work over.
  void Stop(bool& Why)
  {
    Why = true;
    Made.WakeAll();
    for (unsigned Slot = 0; Slot < Slots; ++Slot)
      Freed[Slot].WakeAll();
  }
};

void Order::Produce(void* Self, unsigned)
{
  Order& Line = *static_cast<Order*>(Self);
  Lock& Guard = ThePool().Guard;
  for (std::size_t Item; (Item = Line.NextItem.fetch_add(1, std::memory_order_relaxed)) < Line.Items;) {
    const unsigned Slot = static_cast<unsigned>(Item % Line.Slots);
    {
      const Held Hold(Guard);
      while (!Line.GivenUp && !Line.Ended && Item >= Line.Used + Line.Slots)
        Line.Freed[Slot].Wait(Guard);
      if (Line.GivenUp || Line.Ended)
        return;
    }
    bool Done = true;
    try {
      Line.Work.Produce(Line.Work.Context, Item, Slot);
    } catch (...) {
      Done = false;
    }
    const Held Hold(Guard);
    if (!Done) {
      Line.GiveUp();
      return;
    }
    Line.Holds[Slot] = Item + 1;
    Line.Made.WakeAll();
  }
}

void Order::Consume(void* Self)
{
  Order& Line = *static_cast<Order*>(Self);
  Lock& Guard = ThePool().Guard;
  for (std::size_t Item = 0; Item < Line.Items; ++Item) {
    const unsigned Slot = static_cast<unsigned>(Item % Line.Slots);
    {
      const Held Hold(Guard);
      while (!Line.GivenUp && Line.Holds[Slot] != Item + 1)
        Line.Made.Wait(Guard);
      if (Line.GivenUp)
        return;
    }
    const bool GoOn = Line.Work.Consume(Line.Work.Context, Item, Slot);
    const Held Hold(Guard);
    if (!GoOn) {
      Line.End();
      return;
    }
    Line.Used = Item + 1;
    Line.Freed[Slot].WakeAll();
  }
}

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
  return ThePool().Run(Count, Job, Context);
}

bool RunInOrder(std::size_t Items, unsigned Slots, const OrderedWork& Work)
{
  Pool& Workers = ThePool();
  const unsigned Helpers = Workers.Helpers();
  if (Helpers == 0 || Slots == 0) {
    // Made and used in turn, on this thread.
    for (std::size_t Item = 0; Item < Items; ++Item) {
      try {
        Work.Produce(Work.Context, Item, 0);
      } catch (...) {
        return false;
      }
      if (!Work.Consume(Work.Context, Item, 0))
        break;
    }
    return true;
  }
  Order Line(Work, Items, Slots);
  Line.Holds.reset(new (std::nothrow) std::size_t[Slots]());
  Line.Freed.reset(new (std::nothrow) Condition[Slots]);
  if (!Line.Holds || !Line.Freed)
    return false;
  const bool Ran = Workers.Run(Helpers, Order::Produce, &Line, Order::Consume, &Line);
  return Ran && !Line.GivenUp;
}

void StopWorkers()
{
  ThePool().Stop();
}
