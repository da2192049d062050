#include "InputText.h"

#include <new>
#include <vector>

#include "WindowsApi.h"
#include "Workers.h"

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

#ifdef _WIN32

using FileHandle = HANDLE;

bool OpenForPositionedReads(std::FILE* Stream, FileHandle& File, unsigned long long& Start, unsigned long long& Length)
{
  File = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(Stream)));
  LARGE_INTEGER Total, Here, Zero{};
  if (File == INVALID_HANDLE_VALUE || GetFileType(File) != FILE_TYPE_DISK || !GetFileSizeEx(File, &Total) ||
      !SetFilePointerEx(File, Zero, &Here, FILE_CURRENT) || Total.QuadPart < Here.QuadPart)
    return false;
  Start = static_cast<unsigned long long>(Here.QuadPart);
  Length = static_cast<unsigned long long>(Total.QuadPart - Here.QuadPart);
  return true;
}

// Bytes read at Offset (0 at the end of the file), or -1 for an error.
long long ReadAt(FileHandle File, char* Into, std::size_t Bytes, unsigned long long Offset)
{
  OVERLAPPED At{};
  At.Offset = static_cast<DWORD>(Offset);
  At.OffsetHigh = static_cast<DWORD>(Offset >> 32);
  DWORD Got = 0;
  if (!ReadFile(File, Into, static_cast<DWORD>(Bytes), &Got, &At))
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  return Got;
}

#else

using FileHandle = int;

bool OpenForPositionedReads(std::FILE* Stream, FileHandle& File, unsigned long long& Start, unsigned long long& Length)
{
  File = ::fileno(Stream);
  struct stat Status;
  if (File < 0 || ::fstat(File, &Status) != 0 || !S_ISREG(Status.st_mode))
    return false;
  const off_t Here = ::lseek(File, 0, SEEK_CUR);
  if (Here < 0 || Here > Status.st_size)
    return false;
  Start = static_cast<unsigned long long>(Here);
  Length = static_cast<unsigned long long>(Status.st_size - Here);
  return true;
}

long long ReadAt(FileHandle File, char* Into, std::size_t Bytes, unsigned long long Offset)
{
  for (;;) {
    const ssize_t Got = ::pread(File, Into, Bytes, static_cast<off_t>(Offset));
    if (Got >= 0)
      return Got;
    if (errno != EINTR)
      return -1;
  }
}

#endif

// What one thread read of its stretch.
struct Stretch {
  std::size_t Begin = 0;
  std::size_t Wanted = 0;
  std::size_t Got = 0;
  bool Failed = false;
};

void ReadStretch(FileHandle File, unsigned long long Start, char* Buffer, Stretch& Part)
{
  while (Part.Got < Part.Wanted) {
    const std::size_t Left = Part.Wanted - Part.Got;
    const long long Got = ReadAt(File, Buffer + Part.Begin + Part.Got, Left < ReadStep ? Left : ReadStep,
                                 Start + Part.Begin + Part.Got);
    if (Got < 0) {
      Part.Failed = true;
      return;
    }
    if (Got == 0)
      return;  // the file ends sooner than it did: read as far as it goes
    Part.Got += static_cast<std::size_t>(Got);
  }
}

}  // namespace

InputText::Outcome InputText::Read(std::FILE* Stream, std::size_t MinBytes, unsigned Threads)
{
  FileHandle File;
  unsigned long long Start, Length;
  if (!OpenForPositionedReads(Stream, File, Start, Length) || Length < MinBytes || Length > SIZE_MAX)
    return Outcome::NotTaken;
  const auto Bytes = static_cast<std::size_t>(Length);
  Buffer.reset(new (std::nothrow) char[Bytes]);
  if (!Buffer)
    return Outcome::NotTaken;
  const unsigned Count = Threads < 1 ? 1 : Threads;
  std::vector<Stretch> Parts(Count);
  for (unsigned I = 0; I < Count; ++I) {
    Parts[I].Begin = Bytes / Count * I;
    Parts[I].Wanted = (I + 1 == Count ? Bytes : Bytes / Count * (I + 1)) - Parts[I].Begin;
  }
  char* Into = Buffer.get();
  if (!RunWorkers(Count, [&](unsigned I) { ReadStretch(File, Start, Into, Parts[I]); })) {
    Buffer.reset();
    return Outcome::NotTaken;
  }
  // The text ends where the first stretch came up short.
  Size = 0;
  for (const Stretch& Part : Parts) {
    if (Part.Failed)
      return Outcome::ReadError;
    Size = Part.Begin + Part.Got;
    if (Part.Got < Part.Wanted)
      break;
  }
  return Outcome::Read;
}
