#include "FileReplace.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "NativeNames.h"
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

TargetKind KindOf(const fs::path& Path, unsigned& Mode, long long&, long long&)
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

TargetKind KindOf(const fs::path& Path, unsigned& Mode, long long& Owner, long long& Group)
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
  Owner = Status.st_uid;
  Group = Status.st_gid;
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
  return fs::path(WideName(Name));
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
  Target.Kind = KindOf(Target.Path, Target.Mode, Target.Owner, Target.Group);
  return Target;
}

TempOutcome CreateTempBeside(const OutputTarget& Target, TempFile& Temp)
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
      return Error == ERROR_ACCESS_DENIED ? TempOutcome::NoPermission : TempOutcome::Failed;
    }
    const int Descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(Handle), _O_BINARY | _O_WRONLY);
    std::FILE* Stream = Descriptor >= 0 ? _fdopen(Descriptor, "wb") : nullptr;
    if (Stream == nullptr) {
      if (Descriptor >= 0)
        _close(Descriptor);
      else
        CloseHandle(Handle);
      RemoveFile(Path);
      return TempOutcome::Failed;
    }
    Temp.Stream = Stream;
    Temp.Path = Path;
    return TempOutcome::Created;
  }
  return TempOutcome::Failed;
#else
  const std::string Pattern = (Folder / (Prefix + std::string(UniqueChars, 'X'))).native();
  std::vector<char> Name(Pattern.begin(), Pattern.end());
  Name.push_back('\0');
  const int Descriptor = ::mkstemp(Name.data());
  if (Descriptor < 0)
    return errno == EACCES || errno == EPERM ? TempOutcome::NoPermission : TempOutcome::Failed;
  // A replaced file keeps its owner and group where the process may give
  // them (as root); failing that, it is the process's, as any new file.
  if (Target.Kind == TargetKind::Regular && Target.Owner >= 0)
    (void)::fchown(Descriptor, static_cast<uid_t>(Target.Owner), static_cast<gid_t>(Target.Group));
  // mkstemp makes the file 0600: give it the bits the target has or would get.
  ::fchmod(Descriptor, Target.Kind == TargetKind::Regular ? Target.Mode : NewFileMode());
  std::FILE* Stream = ::fdopen(Descriptor, "wb");
  if (Stream == nullptr) {
    ::close(Descriptor);
    ::unlink(Name.data());
    return TempOutcome::Failed;
  }
  Temp.Stream = Stream;
  Temp.Path = fs::path(Name.data());
  return TempOutcome::Created;
#endif
}

namespace {

// The whole of the closed file From written over the existing file To, in
// place: To keeps its name, its links and what stands on it.
bool CopyInto(const fs::path& From, const fs::path& To)
{
#ifdef _WIN32
  std::FILE* In = _wfopen(From.c_str(), L"rb");
  std::FILE* Out = In != nullptr ? _wfopen(To.c_str(), L"r+b") : nullptr;
#else
  std::FILE* In = std::fopen(From.c_str(), "rb");
  std::FILE* Out = In != nullptr ? std::fopen(To.c_str(), "r+b") : nullptr;
#endif
  bool Copied = Out != nullptr;
  std::uint64_t Length = 0;
  static char Buffer[1 << 16];
  while (Copied) {
    const std::size_t Got = std::fread(Buffer, 1, sizeof Buffer, In);
    if (Got == 0) {
      Copied = std::ferror(In) == 0;
      break;
    }
    Copied = std::fwrite(Buffer, 1, Got, Out) == Got;
    Length += Got;
  }
  // What stood beyond the new contents goes.
  Copied = Copied && std::fflush(Out) == 0;
  if (Copied) {
    std::error_code Error;
    fs::resize_file(To, Length, Error);
    Copied = !Error;
  }
  if (Out != nullptr)
    Copied = std::fclose(Out) == 0 && Copied;
  if (In != nullptr)
    std::fclose(In);
  return Copied;
}

}  // namespace

bool ReplaceTarget(const std::filesystem::path& Temp, const std::filesystem::path& Target)
{
#ifdef _WIN32
  // While another run is replacing the same target, Windows refuses for a
  // moment: try again for about a second.
  for (int Try = 0;; ++Try) {
    if (MoveFileExW(Temp.c_str(), Target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0)
      return true;
    const DWORD Error = GetLastError();
    if (Error == ERROR_NOT_SAME_DEVICE)
      return CopyInto(Temp, Target);
    if (Error != ERROR_ACCESS_DENIED && Error != ERROR_SHARING_VIOLATION)
      return false;
    if (Try == 100)
      return CopyInto(Temp, Target);
    Sleep(10);
  }
#else
  if (::rename(Temp.c_str(), Target.c_str()) == 0)
    return true;
  if (errno != EBUSY && errno != EPERM && errno != EXDEV)
    return false;
  unsigned Mode;
  long long Owner, Group;
  return KindOf(Target, Mode, Owner, Group) == TargetKind::Regular && CopyInto(Temp, Target);
#endif
}

int DescriptorNamed(const char* Name)
{
#ifdef _WIN32
  (void)Name;
  return -1;
#else
  const std::string_view Text(Name);
  if (Text == "/dev/stdout")
    return 1;
  if (Text == "/dev/stderr")
    return 2;
  std::string_view Number;
  for (std::string_view Folder : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")})
    if (Text.substr(0, Folder.size()) == Folder)
      Number = Text.substr(Folder.size());
  if (Number.empty() || Number.size() > 9)
    return -1;
  int Value = 0;
  for (char Digit : Number) {
    if (Digit < '0' || Digit > '9')
      return -1;
    Value = Value * 10 + (Digit - '0');
  }
  return Value;
#endif
}

std::FILE* OpenDescriptor(int Descriptor)
{
#ifdef _WIN32
  (void)Descriptor;
  return nullptr;
#else
  if (::fcntl(Descriptor, F_GETFD) < 0)
    return nullptr;
  // A copy of the descriptor, so that closing the stream leaves it open.
  const int Copy = ::fcntl(Descriptor, F_DUPFD_CLOEXEC, 3);
  if (Copy < 0)
    return nullptr;
  std::FILE* Stream = ::fdopen(Copy, "wb");
  if (Stream == nullptr)
    ::close(Copy);
  return Stream;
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
