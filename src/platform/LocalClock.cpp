#include "platform/LocalClock.h"

#include "platform/WindowsApi.h"

#ifdef _WIN32

LocalTime ReadLocalClock()
{
  SYSTEMTIME Now;
  GetLocalTime(&Now);
  return LocalTime{Now.wYear, Now.wMonth, Now.wDay, Now.wHour, Now.wMinute, Now.wSecond, Now.wMilliseconds};
}

#else
#include <sys/time.h>
#include <time.h>

LocalTime ReadLocalClock()
{
  timeval Now{};
  gettimeofday(&Now, nullptr);
  time_t Seconds = Now.tv_sec;
  tm Local{};
  localtime_r(&Seconds, &Local);
  return LocalTime{Local.tm_year + 1900,
                   Local.tm_mon + 1,
                   Local.tm_mday,
                   Local.tm_hour,
                   Local.tm_min,
                   Local.tm_sec,
                   static_cast<int>(Now.tv_usec / 1000)};
}
#endif
