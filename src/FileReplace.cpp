#include "FileReplace.h"

#include <cerrno>
#include <string>
#include <system_error>

#include "WindowsApi.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#endif

namespace fs = std::filesystem;

namespace {

// As many links as the system follows before it calls the chain a loop.
constexpr int MaxLinkHops = 40;

// Names up to this length are taken whole into the temporary file's name;
// a longer one is cut so that the temporary name is no longer than it.
constexpr std::size_t WholeNameChars = 64;
constexpr std::size_t UniqueChars = 6;  // the part that makes the name new
constexpr std::size_t AddedChars = 2 + UniqueChars;  // the two dots and the unique part

// "." + the target's name (cut when long) + ".", to which the unique part is added.
fs::path::string_type TempPrefix(const fs::path& Target)
{
  fs::path::string_type Name = Target.filename().native();
  if (Name.size() > WholeNameChars)
    Name.resize(Name.size() - AddedChars);
  fs::path::string_type Prefix(1, '.');
  Prefix += Name;
  Prefix += '.';
  return Prefix;
}

fs::path FolderOf(const fs::path& Target)
{
  return Target.has_parent_path() ? Target.parent_path() : fs::path(".");
}

// Follows symbolic links from Name to what they lead to. False for a loop or
// a chain that cannot be read.
bool FollowLinks(fs::path& Path)
{
  for (int Hops = 0;; ++Hops) {
    std::error_code Error;
    const fs::file_status Status = fs::symlink_status(Path, Error);
    if (Status.type() != fs::file_type::symlink)
      return true;
    if (Hops == MaxLinkHops)
      return false;
    fs::path Link = fs::read_symlink(Path, Error);
    if (Error)
      return false;
    Path = Link.is_absolute() ? Link : Path.parent_path() / Link;
  }
}

#ifdef _WIN32

TargetKind KindOf(const fs::path& Path, unsigned& Mode)
{
  Mode = 0;
  HANDLE Handle = CreateFileW(Path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (Handle == INVALID_HANDLE_VALUE) {
    const DWORD Error = GetLastError();
    return Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND ? TargetKind::Absent : TargetKind::Refused;
  }
  const DWORD Type = GetFileType(Handle);
  CloseHandle(Handle);
  return Type == FILE_TYPE_DISK ? TargetKind::Regular : TargetKind::Special;
}

// A name that no other run is likely to pick: the clock, the process and a
// count, mixed.
fs::path::string_type UniquePart()
{
  static unsigned long long Count = 0;
  LARGE_INTEGER Ticks;
  QueryPerformanceCounter(&Ticks);
  unsigned long long Mix = static_cast<unsigned long long>(Ticks.QuadPart) ^
                           (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^ (++Count * 0x9E3779B97F4A7C15ull);
  Mix ^= Mix >> 29;
  Mix *= 0xBF58476D1CE4E5B9ull;
  Mix ^= Mix >> 32;
  constexpr wchar_t Letters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  fs::path::string_type Part;
  for (std::size_t I = 0; I < UniqueChars; ++I, Mix /= 36)
    Part += Letters[Mix % 36];
  return Part;
}

#else

TargetKind KindOf(const fs::path& Path, unsigned& Mode)
{
  Mode = 0;
  struct stat Status;
  if (::stat(Path.c_str(), &Status) != 0)
    return errno == ENOENT ? TargetKind::Absent : TargetKind::Refused;
  if (S_ISDIR(Status.st_mode))
    return TargetKind::Refused;
  if (!S_ISREG(Status.st_mode))
    return TargetKind::Special;
  // Opened for writing without emptying it: refused exactly where fopen would be.
  const int Probe = ::open(Path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (Probe < 0)
    return TargetKind::Refused;
  ::close(Probe);
  Mode = static_cast<unsigned>(Status.st_mode & 07777);
  return TargetKind::Regular;
}

// What fopen gives a new file: 0666 less the umask.
unsigned NewFileMode()
{
  const mode_t Mask = ::umask(0);
  ::umask(Mask);
  return 0666u & ~static_cast<unsigned>(Mask);
}

#endif

}  // namespace

std::filesystem::path NativePath(const char* Name)
{
#ifdef _WIN32
  const int Length = MultiByteToWideChar(CP_ACP, 0, Name, -1, nullptr, 0);
  std::wstring Wide(Length > 0 ? static_cast<std::size_t>(Length) : 1u, L'\0');
  if (Length > 0)
    MultiByteToWideChar(CP_ACP, 0, Name, -1, Wide.data(), Length);
  Wide.resize(Wide.size() - 1);
  return fs::path(Wide);
#else
  return fs::path(Name);
#endif
}

OutputTarget InspectTarget(const char* Name)
{
  OutputTarget Target;
  if (*Name == '\0')
    return Target;
  Target.Path = NativePath(Name);
  if (!FollowLinks(Target.Path))
    return Target;
  Target.Kind = KindOf(Target.Path, Target.Mode);
  return Target;
}

bool CreateTempBeside(const OutputTarget& Target, TempFile& Temp)
{
  const fs::path Folder = FolderOf(Target.Path);
  const fs::path::string_type Prefix = TempPrefix(Target.Path);
#ifdef _WIN32
  for (int Try = 0; Try < 100; ++Try) {
    fs::path::string_type Name = Prefix;
    Name += UniquePart();
    const fs::path Path = Folder / Name;
    HANDLE Handle = CreateFileW(Path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (Handle == INVALID_HANDLE_VALUE) {
      const DWORD Error = GetLastError();
      if (Error == ERROR_FILE_EXISTS || Error == ERROR_ALREADY_EXISTS)
        continue;
      return false;
    }
    const int Descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(Handle), _O_BINARY | _O_WRONLY);
    std::FILE* Stream = Descriptor >= 0 ? _fdopen(Descriptor, "wb") : nullptr;
    if (Stream == nullptr) {
      if (Descriptor >= 0)
        _close(Descriptor);
      else
        CloseHandle(Handle);
      RemoveFile(Path);
      return false;
    }
    Temp.Stream = Stream;
    Temp.Path = Path;
    return true;
  }
  return false;
#else
  const std::string Pattern = (Folder / (Prefix + std::string(UniqueChars, 'X'))).native();
  std::vector<char> Name(Pattern.begin(), Pattern.end());
  Name.push_back('\0');
  const int Descriptor = ::mkstemp(Name.data());
  if (Descriptor < 0)
    return false;
  // mkstemp makes the file 0600: give it the bits the target has or would get.
  ::fchmod(Descriptor, Target.Kind == TargetKind::Regular ? Target.Mode : NewFileMode());
  std::FILE* Stream = ::fdopen(Descriptor, "wb");
  if (Stream == nullptr) {
    ::close(Descriptor);
    ::unlink(Name.data());
    return false;
  }
  Temp.Stream = Stream;
  Temp.Path = fs::path(Name.data());
  return true;
#endif
}

bool ReplaceTarget(const std::filesystem::path& Temp, const std::filesystem::path& Target)
{
#ifdef _WIN32
  // While another run is replacing the same target, Windows refuses for a
  // moment: try again for about a second.
  for (int Try = 0;; ++Try) {
    if (MoveFileExW(Temp.c_str(), Target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0)
      return true;
    const DWORD Error = GetLastError();
    if (Try == 100 || (Error != ERROR_ACCESS_DENIED && Error != ERROR_SHARING_VIOLATION))
      return false;
    Sleep(10);
  }
#else
  return ::rename(Temp.c_str(), Target.c_str()) == 0;
#endif
}

void RemoveFile(const std::filesystem::path& Path)
{
  std::error_code Error;
  fs::remove(Path, Error);
}

bool SameFile(const char* Name1, const char* Name2)
{
  std::error_code Error;
  return fs::equivalent(NativePath(Name1), NativePath(Name2), Error) && !Error;
}
