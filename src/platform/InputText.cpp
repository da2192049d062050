#include "platform/InputText.h"

#include <cstring>

#include "platform/WindowsApi.h"

#ifdef _WIN32
#include <io.h>
#else
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// One read call takes at most this much (Windows' ReadFile counts in 32 bits).
constexpr std::size_t ReadStep = std::size_t{1} << 30;

}  // namespace

long long TextSource::ReadAt(char* Into, std::size_t Bytes, std::uint64_t Place) const
{
  if (InFile)
    return ReadFileAt(Into, Bytes, Start + Place);
  if (Place >= Memory.size())
    return 0;
  const std::size_t Take = Bytes < Memory.size() - Place ? Bytes : static_cast<std::size_t>(Memory.size() - Place);
  std::memcpy(Into, Memory.data() + Place, Take);
  return static_cast<long long>(Take);
}

#ifdef _WIN32

bool TextSource::OpenFile(std::FILE* Stream, std::uint64_t MinBytes)
{
  const HANDLE File = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(Stream)));
  LARGE_INTEGER Total, Here, Zero{};
  if (File == INVALID_HANDLE_VALUE || GetFileType(File) != FILE_TYPE_DISK || !GetFileSizeEx(File, &Total) ||
      !SetFilePointerEx(File, Zero, &Here, FILE_CURRENT) || Total.QuadPart < Here.QuadPart ||
      static_cast<std::uint64_t>(Total.QuadPart - Here.QuadPart) < MinBytes)
    return false;
  Handle = File;
  InFile = true;
  Start = static_cast<std::uint64_t>(Here.QuadPart);
  Length = static_cast<std::uint64_t>(Total.QuadPart - Here.QuadPart);
  return true;
}

long long TextSource::ReadFileAt(char* Into, std::size_t Bytes, std::uint64_t Offset) const
{
  OVERLAPPED At{};
  At.Offset = static_cast<DWORD>(Offset);
  At.OffsetHigh = static_cast<DWORD>(Offset >> 32);
  DWORD Got = 0;
  if (!ReadFile(static_cast<HANDLE>(Handle), Into, static_cast<DWORD>(Bytes < ReadStep ? Bytes : ReadStep), &Got, &At))
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  return Got;
}

#else

bool TextSource::OpenFile(std::FILE* Stream, std::uint64_t MinBytes)
{
  const int File = ::fileno(Stream);
  struct stat Status;
  if (File < 0 || ::fstat(File, &Status) != 0 || !S_ISREG(Status.st_mode))
    return false;
  const off_t Here = ::lseek(File, 0, SEEK_CUR);
  if (Here < 0 || Here > Status.st_size || static_cast<std::uint64_t>(Status.st_size - Here) < MinBytes)
    return false;
  Descriptor = File;
  InFile = true;
  Start = static_cast<std::uint64_t>(Here);
  Length = static_cast<std::uint64_t>(Status.st_size - Here);
  return true;
}

long long TextSource::ReadFileAt(char* Into, std::size_t Bytes, std::uint64_t Offset) const
{
  for (;;) {
    const ssize_t Got = ::pread(Descriptor, Into, Bytes < ReadStep ? Bytes : ReadStep, static_cast<off_t>(Offset));
    if (Got >= 0)
      return Got;
    if (errno != EINTR)
      return -1;
  }
}

#endif
