#include "files/FileReplace.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/AlignedChars.h"
#include "platform/FileSpace.h"
#include "platform/NativeNames.h"
#include "platform/WindowsApi.h"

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
constexpr std::size_t UniqueChars = 6;               // the part that makes the name new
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
                           (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
                           (++Count * 0x9E3779B97F4A7C15ull);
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

// The copy's buffer for the target's new contents, read a piece at a time.
constexpr std::size_t CopyBytes = std::size_t{1} << 20;

#ifdef _WIN32

bool SetLength(HANDLE File, std::uint64_t Length)
{
  LARGE_INTEGER At;
  At.QuadPart = static_cast<LONGLONG>(Length);
  return SetFilePointerEx(File, At, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(File) != 0;
}

// Overwrites Out from its start with the whole of In, then cuts it to
// Length and flushes it: false at the first failure.
bool Overwrite(HANDLE In, HANDLE Out, std::uint64_t Length, char* Buffer)
{
  LARGE_INTEGER Start{};
  if (SetFilePointerEx(Out, Start, nullptr, FILE_BEGIN) == 0)
    return false;
  for (;;) {
    DWORD Got = 0;
    if (ReadFile(In, Buffer, static_cast<DWORD>(CopyBytes), &Got, nullptr) == 0)
      return false;
    if (Got == 0)
      break;
    DWORD Put = 0;
    if (WriteFile(Out, Buffer, Got, &Put, nullptr) == 0 || Put != Got)
      return false;
  }
  return SetLength(Out, Length) && FlushFileBuffers(Out) != 0;
}

CopyResult CopyFile(HANDLE In, HANDLE Out, char* Buffer)
{
  LARGE_INTEGER NewLength, OldLength;
  if (GetFileSizeEx(In, &NewLength) == 0 || GetFileSizeEx(Out, &OldLength) == 0)
    return CopyResult{CopyOutcome::Untouched, SystemError::Now()};
  // A failed copy leaves the target's times as they were.
  FILETIME Accessed{}, Modified{};
  const bool Timed = GetFileTime(Out, nullptr, &Accessed, &Modified) != 0;
  const auto PutTimesBack = [&] {
    if (Timed)
      SetFileTime(Out, nullptr, &Accessed, &Modified);
  };
  // Room first: a target that cannot grow to the new length is cut back.
  if (NewLength.QuadPart > OldLength.QuadPart && !SetLength(Out, static_cast<std::uint64_t>(NewLength.QuadPart))) {
    const SystemError Refused = SystemError::Now();
    SetLength(Out, static_cast<std::uint64_t>(OldLength.QuadPart));
    PutTimesBack();
    return CopyResult{CopyOutcome::Untouched, Refused};
  }
  if (!Overwrite(In, Out, static_cast<std::uint64_t>(NewLength.QuadPart), Buffer)) {
    const SystemError Failed = SystemError::Now();
    PutTimesBack();
    return CopyResult{CopyOutcome::Damaged, Failed};
  }
  return CopyResult{CopyOutcome::Copied, {}};
}

#else

// Overwrites Out from its start with the whole of In, then cuts it to
// Length and flushes it: false at the first failure.
bool Overwrite(int In, int Out, off_t Length, char* Buffer)
{
  for (off_t At = 0;;) {
    const ssize_t Got = ::pread(In, Buffer, CopyBytes, At);
    if (Got < 0 && errno == EINTR)
      continue;
    if (Got < 0)
      return false;
    if (Got == 0)
      break;
    if (WriteAt(Out, Buffer, static_cast<std::size_t>(Got), static_cast<std::uint64_t>(At)) != 0)
      return false;
    At += Got;
  }
  return ::ftruncate(Out, Length) == 0 && ::fsync(Out) == 0;
}

// Writes In's bytes from At to its end at the same place of Out.
bool CopyTail(int In, int Out, off_t At, char* Buffer)
{
  for (;;) {
    const ssize_t Got = ::pread(In, Buffer, CopyBytes, At);
    if (Got < 0 && errno == EINTR)
      continue;
    if (Got <= 0)
      return Got == 0;
    if (WriteAt(Out, Buffer, static_cast<std::size_t>(Got), static_cast<std::uint64_t>(At)) != 0)
      return false;
    At += Got;
  }
}

// Room first: a target that cannot hold the new contents is cut back to its
// old length, and nothing of it has changed. Without a reservation, the new
// contents past the old end are written first: they take the buffer.
int MakeRoom(int In, int Out, off_t NewLength, off_t OldLength, char* Buffer)
{
  int Error = ReserveFileSpace(Out, static_cast<std::uint64_t>(NewLength));
  if (Error == EOPNOTSUPP)
    Error = NewLength <= OldLength || CopyTail(In, Out, OldLength, Buffer) ? 0 : (errno != 0 ? errno : EIO);
  if (Error != 0)
    (void)::ftruncate(Out, OldLength);
  return Error;
}

CopyResult CopyFile(int In, int Out, char* Buffer)
{
  struct stat From, To;
  if (::fstat(In, &From) != 0 || ::fstat(Out, &To) != 0)
    return CopyResult{CopyOutcome::Untouched, SystemError::Now()};
  // A failed copy leaves the target's times as they were.
  const struct timespec Times[2] = {To.st_atim, To.st_mtim};
  errno = 0;
  if (const int Error = MakeRoom(In, Out, From.st_size, To.st_size, Buffer); Error != 0) {
    (void)::futimens(Out, Times);
    return CopyResult{CopyOutcome::Untouched, SystemError{Error, 0}};
  }
  if (!Overwrite(In, Out, From.st_size, Buffer)) {
    const SystemError Failed = SystemError::Now();
    (void)::futimens(Out, Times);
    return CopyResult{CopyOutcome::Damaged, Failed};
  }
  return CopyResult{CopyOutcome::Copied, {}};
}

#endif

}  // namespace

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

namespace {

#ifdef _WIN32

// A new, exclusive file in Folder named after the target. Windows gives a
// new file what its folder gives: there are no bits or owner to set.
TempOutcome CreateTempIn(const fs::path& Folder, const OutputTarget& Target, bool, TempFile& Temp)
{
  const fs::path::string_type Prefix = TempPrefix(Target.Path);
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
      Temp.Error = SystemError{0, Error};
      return Error == ERROR_ACCESS_DENIED ? TempOutcome::NoPermission : TempOutcome::Failed;
    }
    const int Descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(Handle), _O_BINARY | _O_WRONLY);
    std::FILE* Stream = Descriptor >= 0 ? _fdopen(Descriptor, "wb") : nullptr;
    if (Stream == nullptr) {
      Temp.Error = SystemError::Now();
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
}

#else

// A new, exclusive file in Folder named after the target: with the bits and
// owner the target has or would get, or, Private, this user's alone.
TempOutcome CreateTempIn(const fs::path& Folder, const OutputTarget& Target, bool Private, TempFile& Temp)
{
  const fs::path::string_type Prefix = TempPrefix(Target.Path);
  const std::string Pattern = (Folder / (Prefix + std::string(UniqueChars, 'X'))).native();
  std::vector<char> Name(Pattern.begin(), Pattern.end());
  Name.push_back('\0');
  const int Descriptor = ::mkstemp(Name.data());
  if (Descriptor < 0) {
    Temp.Error = SystemError::Now();
    return errno == EACCES || errno == EPERM ? TempOutcome::NoPermission : TempOutcome::Failed;
  }
  if (!Private) {
    // A replaced file keeps its owner and group where the process may give
    // them (as root); failing that, it is the process's, as any new file.
    if (Target.Kind == TargetKind::Regular && Target.Owner >= 0)
      (void)::fchown(Descriptor, static_cast<uid_t>(Target.Owner), static_cast<gid_t>(Target.Group));
    // mkstemp makes the file 0600: give it the bits the target has or would get.
    ::fchmod(Descriptor, Target.Kind == TargetKind::Regular ? Target.Mode : NewFileMode());
  }
  std::FILE* Stream = ::fdopen(Descriptor, "wb");
  if (Stream == nullptr) {
    Temp.Error = SystemError::Now();
    ::close(Descriptor);
    ::unlink(Name.data());
    return TempOutcome::Failed;
  }
  Temp.Stream = Stream;
  Temp.Path = fs::path(Name.data());
  return TempOutcome::Created;
}

#endif

}  // namespace

TempOutcome CreateTempBeside(const OutputTarget& Target, TempFile& Temp)
{
  return CreateTempIn(FolderOf(Target.Path), Target, false, Temp);
}

CopyResult ReplaceTarget(const std::filesystem::path& Temp, const std::filesystem::path& Target,
                         const StagedLeftNotice& Notice)
{
#ifdef _WIN32
  // While another run is replacing the same target, Windows refuses for a
  // moment: try again for about a second.
  for (int Try = 0;; ++Try) {
    if (MoveFileExW(Temp.c_str(), Target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0)
      return CopyResult{CopyOutcome::Copied, {}};
    const DWORD Error = GetLastError();
    if (Error == ERROR_NOT_SAME_DEVICE)
      return CopyInto(Temp, Target, Notice);
    if (Error != ERROR_ACCESS_DENIED && Error != ERROR_SHARING_VIOLATION)
      return CopyResult{CopyOutcome::Untouched, SystemError{0, Error}};
    if (Try == 100)
      return CopyInto(Temp, Target, Notice);
    Sleep(10);
  }
#else
  if (::rename(Temp.c_str(), Target.c_str()) == 0)
    return CopyResult{CopyOutcome::Copied, {}};
  const SystemError Refused = SystemError::Now();
  if (Refused.Number != EBUSY && Refused.Number != EPERM && Refused.Number != EXDEV)
    return CopyResult{CopyOutcome::Untouched, Refused};
  unsigned Mode;
  long long Owner, Group;
  if (KindOf(Target, Mode, Owner, Group) != TargetKind::Regular)
    return CopyResult{CopyOutcome::Untouched, Refused};
  return CopyInto(Temp, Target, Notice);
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

namespace {

// The files beside From named as From is but for the unique part.
void TellStagedLeft(const fs::path& From, const StagedLeftNotice& Notice)
{
  const fs::path::string_type Name = From.filename().native();
  if (!Notice || Name.size() <= UniqueChars)
    return;
  const fs::path::string_type Prefix = Name.substr(0, Name.size() - UniqueChars);
  std::error_code Error;
  for (fs::directory_iterator Entry(FolderOf(From), Error), End; !Error && Entry != End; Entry.increment(Error)) {
    const fs::path::string_type Other = Entry->path().filename().native();
    if (Other.size() == Name.size() && Other != Name && Other.compare(0, Prefix.size(), Prefix) == 0)
      Notice(Entry->path());
  }
}

}  // namespace

CopyResult CopyInto(const std::filesystem::path& From, const std::filesystem::path& To, const StagedLeftNotice& Notice)
{
  TellStagedLeft(From, Notice);
  const AlignedChars Buffer = NewAlignedChars(CopyBytes);
  if (!Buffer)
    return CopyResult{CopyOutcome::Untouched, SystemError{ENOMEM, 0}};
#ifdef _WIN32
  const HANDLE In = CreateFileW(From.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (In == INVALID_HANDLE_VALUE)
    return CopyResult{CopyOutcome::Untouched, SystemError::Now()};
  const HANDLE Out = CreateFileW(To.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  const CopyResult Result = Out != INVALID_HANDLE_VALUE ? CopyFile(In, Out, Buffer.get())
                                                        : CopyResult{CopyOutcome::Untouched, SystemError::Now()};
  if (Out != INVALID_HANDLE_VALUE)
    CloseHandle(Out);
  CloseHandle(In);
  return Result;
#else
  const int In = ::open(From.c_str(), O_RDONLY | O_CLOEXEC);
  if (In < 0)
    return CopyResult{CopyOutcome::Untouched, SystemError::Now()};
  const int Out = ::open(To.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  CopyResult Result =
      Out >= 0 ? CopyFile(In, Out, Buffer.get()) : CopyResult{CopyOutcome::Untouched, SystemError::Now()};
  if (Out >= 0 && ::close(Out) != 0 && Result.Outcome == CopyOutcome::Copied)
    Result = CopyResult{CopyOutcome::Damaged, SystemError::Now()};
  ::close(In);
  return Result;
#endif
}

TempOutcome CreateTempElsewhere(const OutputTarget& Target, TempFile& Temp)
{
#ifdef _WIN32
  wchar_t Folder[MAX_PATH + 1];
  const DWORD Length = GetTempPathW(MAX_PATH + 1, Folder);
  if (Length == 0 || Length > MAX_PATH) {
    Temp.Error = SystemError::Now();
    return TempOutcome::Failed;
  }
  const fs::path TempFolder(Folder);
  const std::u8string Shown = TempFolder.u8string();
  Temp.Folder = "the temporary folder " + std::string(reinterpret_cast<const char*>(Shown.c_str()), Shown.size());
#else
  const char* Folder = std::getenv("TMPDIR");
  const bool Named = Folder != nullptr && *Folder != '\0';
  const fs::path TempFolder(Named ? Folder : "/tmp");
  Temp.Folder = Named ? std::string("TMPDIR ") + Folder : std::string("/tmp");
#endif
  const TempOutcome Made = CreateTempIn(TempFolder, Target, true, Temp);
  return Made == TempOutcome::NoPermission ? TempOutcome::Failed : Made;
}
