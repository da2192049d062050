#include "platform/FileSpace.h"

#include <cerrno>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#ifdef _WIN32

bool PlacedWritesWork()
{
  return false;
}

int ReserveFileSpace(int, std::uint64_t)
{
  return EOPNOTSUPP;
}

bool CutFile(int, std::uint64_t)
{
  return false;
}

int WriteAt(int, const char*, std::size_t, std::uint64_t)
{
  return EOPNOTSUPP;
}

#else

bool PlacedWritesWork()
{
  return true;
}

int ReserveFileSpace(int Descriptor, std::uint64_t Length)
{
  const auto Bytes = static_cast<off_t>(Length);
#ifdef __linux__
  while (::fallocate(Descriptor, 0, 0, Bytes) != 0) {
    if (errno == EINTR)
      continue;
    return errno == ENOSYS ? EOPNOTSUPP : errno;
  }
  return 0;
#else
  const int Error = ::posix_fallocate(Descriptor, 0, Bytes);
  return Error == EINVAL ? EOPNOTSUPP : Error;
#endif
}

bool CutFile(int Descriptor, std::uint64_t Length)
{
  return ::ftruncate(Descriptor, static_cast<off_t>(Length)) == 0;
}

int WriteAt(int Descriptor, const char* Data, std::size_t Bytes, std::uint64_t At)
{
  while (Bytes != 0) {
    const ssize_t Put = ::pwrite(Descriptor, Data, Bytes, static_cast<off_t>(At));
    if (Put < 0 && errno == EINTR)
      continue;
    if (Put <= 0)
      return Put < 0 ? errno : EIO;
    Data += Put;
    Bytes -= static_cast<std::size_t>(Put);
    At += static_cast<std::uint64_t>(Put);
  }
  return 0;
}

#endif
