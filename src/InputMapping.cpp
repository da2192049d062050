/*
 * Maps a regular file read-only into memory, with one pair of Map and destructor for Windows and
 * one for POSIX. Map checks the file's kind and size first and sets the members only when every
 * step has succeeded, so a failed first Map leaves nothing for the destructor to undo.
 */
#include "InputMapping.h"

#include "WindowsApi.h"

#ifdef _WIN32
#include <io.h>
#else
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef _WIN32

bool MappedInput::Map(std::FILE* Stream, std::size_t MinBytes)
{
  const HANDLE File = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(Stream)));
  LARGE_INTEGER Length;
  // The system maps no empty file, hence the test for a length above 0. The SIZE_MAX test matters
  // in a 32-bit process, where a 5 GiB length would be cut short by the cast below.
  if (File == INVALID_HANDLE_VALUE || GetFileType(File) != FILE_TYPE_DISK || !GetFileSizeEx(File, &Length) ||
      Length.QuadPart <= 0 || static_cast<unsigned long long>(Length.QuadPart) < MinBytes ||
      static_cast<unsigned long long>(Length.QuadPart) > SIZE_MAX)
    return false;
  // A maximum size of 0, 0 means the file's present length.
  HANDLE View = CreateFileMappingW(File, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (View == nullptr)
    return false;
  const void* Start = MapViewOfFile(View, FILE_MAP_READ, 0, 0, 0);
  if (Start == nullptr) {
    CloseHandle(View);
    return false;
  }
  Mapping = View;
  Data = static_cast<const char*>(Start);
  Size = static_cast<std::size_t>(Length.QuadPart);
  return true;
}

MappedInput::~MappedInput()
{
  if (Data != nullptr)
    UnmapViewOfFile(Data);
  if (Mapping != nullptr)
    CloseHandle(static_cast<HANDLE>(Mapping));
}

#else

bool MappedInput::Map(std::FILE* Stream, std::size_t MinBytes)
{
  const int Descriptor = ::fileno(Stream);
  struct stat Status;
  // The test for a size of 0 or less comes before the cast to unsigned, which would turn a
  // negative size into a huge one.
  if (Descriptor < 0 || ::fstat(Descriptor, &Status) != 0 || !S_ISREG(Status.st_mode) || Status.st_size <= 0 ||
      static_cast<unsigned long long>(Status.st_size) < MinBytes)
    return false;
  const auto Length = static_cast<std::size_t>(Status.st_size);
  void* Start = ::mmap(nullptr, Length, PROT_READ, MAP_PRIVATE, Descriptor, 0);
  // mmap reports failure as MAP_FAILED, which is not null.
  if (Start == MAP_FAILED)
    return false;
  ::madvise(Start, Length, MADV_WILLNEED);
  Data = static_cast<const char*>(Start);
  Size = Length;
  return true;
}

MappedInput::~MappedInput()
{
  if (Data != nullptr)
    ::munmap(const_cast<char*>(Data), Size);
}

#endif
