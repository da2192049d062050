#include "files/Interrupts.h"

#include <string>

#include "platform/WindowsApi.h"

#ifndef _WIN32
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32

// The handler runs on a thread of its own: the lock keeps it out while the
// main thread puts the file in place.
struct ConsoleLock {
  ConsoleLock() { InitializeCriticalSection(&Section); }
  CRITICAL_SECTION Section;
} Lock;
std::wstring Guarded;  // empty when nothing is to be removed

BOOL WINAPI OnConsoleEvent(DWORD Event)
{
  if (Event != CTRL_C_EVENT && Event != CTRL_BREAK_EVENT && Event != CTRL_CLOSE_EVENT)
    return FALSE;
  EnterCriticalSection(&Lock.Section);
  // The file is open with delete sharing: it goes when the process closes it.
  if (!Guarded.empty())
    DeleteFileW(Guarded.c_str());
  // Left locked: the process ends in the default handler, which comes next.
  return FALSE;
}

#else

// What ends a run from outside: the console's keys (Ctrl-C, Ctrl-\), the
// end of the terminal, a kill, and a reader of the output that went away.
constexpr int Watched[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// Written only while the watched signals are blocked, read by the handler.
char Guarded[4096];
volatile std::sig_atomic_t HaveGuarded = 0;
int HoldDepth = 0;  // holds nest: the signals wait until the outermost ends

extern "C" void OnSignal(int Signal)
{
  if (HaveGuarded)
    ::unlink(Guarded);
  ::signal(Signal, SIG_DFL);
  ::raise(Signal);
}

sigset_t WatchedSet()
{
  sigset_t Set;
  sigemptyset(&Set);
  for (int Signal : Watched)
    sigaddset(&Set, Signal);
  return Set;
}

#endif

}  // namespace

void WatchInterrupts()
{
#ifdef _WIN32
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
  struct sigaction Action {};
  Action.sa_handler = OnSignal;
  Action.sa_mask = WatchedSet();
  for (int Signal : Watched) {
    struct sigaction Before {};
    if (::sigaction(Signal, nullptr, &Before) == 0 && Before.sa_handler == SIG_IGN)
      continue;
    ::sigaction(Signal, &Action, nullptr);
  }
  // A write past the file-size limit fails (and gives 31) instead of ending
  // the process with a temporary file left behind.
  ::signal(SIGXFSZ, SIG_IGN);
#endif
}

void GuardTempFile(const std::filesystem::path& Path)
{
  HoldInterrupts();
#ifdef _WIN32
  Guarded = Path.native();
#else
  const std::string& Name = Path.native();
  // A name longer than the buffer cannot be a path the system accepts.
  if (Name.size() < sizeof Guarded) {
    std::memcpy(Guarded, Name.c_str(), Name.size() + 1);
    HaveGuarded = 1;
  }
#endif
  ReleaseInterrupts();
}

void ForgetTempFile()
{
  HoldInterrupts();
#ifdef _WIN32
  Guarded.clear();
#else
  HaveGuarded = 0;
#endif
  ReleaseInterrupts();
}

void HoldInterrupts()
{
#ifdef _WIN32
  EnterCriticalSection(&Lock.Section);
#else
  if (HoldDepth++ == 0) {
    const sigset_t Set = WatchedSet();
    ::pthread_sigmask(SIG_BLOCK, &Set, nullptr);
  }
#endif
}

void ReleaseInterrupts()
{
#ifdef _WIN32
  LeaveCriticalSection(&Lock.Section);
#else
  if (--HoldDepth == 0) {
    const sigset_t Set = WatchedSet();
    ::pthread_sigmask(SIG_UNBLOCK, &Set, nullptr);
  }
#endif
}
