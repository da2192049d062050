/*
 * Carries names and text between the program and the system, and tells whether a name and an open
 * stream mean one file. The Windows half converts with Utf8Of and WideOf and compares files
 * through handles; the other half passes bytes straight on and compares what stat and fstat
 * report. In both halves NamesStandardOutput first checks what kind of file stdout is, then leaves
 * the comparison to NamesOpenFile. DescriptorNamed goes by spelling alone and asks the system
 * nothing.
 */
#include "platform/NativeNames.h"

#include <string_view>

#ifdef _WIN32
#include <cstring>
#include <io.h>

#include "platform/WindowsApi.h"
// CommandLineToArgvW
#include <shellapi.h>
#endif

#ifndef _WIN32
#include <cerrno>
#include <sys/stat.h>
#endif

#ifdef _WIN32

namespace {

std::string Utf8Of(const wchar_t* Wide)
{
  // A source length of -1 means "up to the closing null", and the null is counted too: for "ab"
  // Length is 3. A result of 0 is a failure, since even an empty string counts 1.
  const int Length = WideCharToMultiByte(CP_UTF8, 0, Wide, -1, nullptr, 0, nullptr, nullptr);
  if (Length <= 0)
    return std::string();
  std::string Text(static_cast<std::size_t>(Length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Wide, -1, Text.data(), Length, nullptr, nullptr);
  // Drops the null that the second call wrote, so "ab" ends with size 2.
  Text.resize(static_cast<std::size_t>(Length) - 1);
  return Text;
}

std::wstring WideOf(const std::string& Text)
{
  // With the size given outright no closing null is counted, so nothing is trimmed as in Utf8Of.
  // Empty text makes the call return 0 and gives an empty string.
  const int Length = MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
  std::wstring Wide(Length > 0 ? static_cast<std::size_t>(Length) : 0, L'\0');
  if (Length > 0)
    MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), Wide.data(), Length);
  return Wide;
}

}  // namespace

std::vector<std::string> CommandWords(int argc, char* argv[])
{
  int Count = 0;
  wchar_t** Wide = CommandLineToArgvW(GetCommandLineW(), &Count);
  std::vector<std::string> Words;
  if (Wide == nullptr) {
    // Without the wide words, the ones the C runtime gave.
    for (int I = 0; I < argc; ++I)
      Words.emplace_back(argv[I]);
    return Words;
  }
  for (int I = 0; I < Count; ++I)
    Words.push_back(Utf8Of(Wide[I]));
  // The pointers and the words they lead to are one block, so a single call frees it, once every
  // word has been copied.
  LocalFree(Wide);
  return Words;
}

std::wstring WideName(const char* Name)
{
  return WideOf(Name);
}

std::FILE* OpenNamed(const char* Name, const char* Mode)
{
  return _wfopen(WideName(Name).c_str(), WideOf(Mode).c_str());
}

void WriteConsoleText(std::FILE* Out, const std::string& Text)
{
  const HANDLE Handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(Out)));
  DWORD Mode;
  // GetConsoleMode succeeds on console handles only; output redirected to a file or pipe fails
  // here and gets the UTF-8 bytes through the stream.
  if (Handle == INVALID_HANDLE_VALUE || GetConsoleMode(Handle, &Mode) == 0) {
    std::fwrite(Text.data(), 1, Text.size(), Out);
    return;
  }
  // What the stream holds goes first; then the text as UTF-16.
  std::fflush(Out);
  const std::wstring Wide = WideOf(Text);
  DWORD Written = 0;
  WriteConsoleW(Handle, Wide.data(), static_cast<DWORD>(Wide.size()), &Written, nullptr);
}

bool IsFolder(std::FILE* Stream)
{
  // _wfopen opens no folder on Windows: nothing open is one.
  (void)Stream;
  return false;
}

namespace {

// What a file is: its volume and its index on it (128 bits where the
// system has them, else the older 64).
struct FileIdentity {
  unsigned long long Volume = 0;
  unsigned char Index[16] = {};
};

bool IdentityOf(HANDLE File, FileIdentity& Identity)
{
  if (File == INVALID_HANDLE_VALUE)
    return false;
  FILE_ID_INFO Id;
  if (GetFileInformationByHandleEx(File, FileIdInfo, &Id, sizeof Id) != 0) {
    Identity.Volume = Id.VolumeSerialNumber;
    std::memcpy(Identity.Index, Id.FileId.Identifier, sizeof Identity.Index);
    return true;
  }
  BY_HANDLE_FILE_INFORMATION Info;
  if (GetFileInformationByHandle(File, &Info) == 0)
    return false;
  Identity.Volume = Info.dwVolumeSerialNumber;
  // Joins two 32-bit halves: high 1 and low 2 give 0x100000002. It fills 8 of the 16 bytes, and
  // the others stay 0 from the initializer, so comparing all 16 is still well defined.
  const unsigned long long Index = (static_cast<unsigned long long>(Info.nFileIndexHigh) << 32) | Info.nFileIndexLow;
  std::memcpy(Identity.Index, &Index, sizeof Index);
  return true;
}

}  // namespace

bool NamesOpenFile(const char* Name, std::FILE* Stream)
{
  FileIdentity Open, Named;
  if (Stream == nullptr || !IdentityOf(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(Stream))), Open))
    return false;
  // No access asked for: only what the file is.
  const HANDLE File = CreateFileW(WideName(Name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // Backup semantics let CreateFileW open folders as well. A name that cannot be opened gives
  // INVALID_HANDLE_VALUE, which IdentityOf answers with false.
  const bool Known = IdentityOf(File, Named);
  if (File != INVALID_HANDLE_VALUE)
    CloseHandle(File);
  // A standard handle may come without its volume (wine gives 0): the
  // index alone then decides, which at worst refuses a report too many.
  const bool SameVolume = Open.Volume == Named.Volume || Open.Volume == 0 || Named.Volume == 0;
  return Known && SameVolume && std::memcmp(Open.Index, Named.Index, sizeof Open.Index) == 0;
}

bool NamesStandardOutput(const char* Name)
{
  const DWORD Type = GetFileType(GetStdHandle(STD_OUTPUT_HANDLE));
  // A console is of the character type, so the answer is false before the name is even opened.
  return (Type == FILE_TYPE_DISK || Type == FILE_TYPE_PIPE) && NamesOpenFile(Name, stdout);
}

#else

std::vector<std::string> CommandWords(int argc, char* argv[])
{
  return std::vector<std::string>(argv, argv + argc);
}

std::FILE* OpenNamed(const char* Name, const char* Mode)
{
  return std::fopen(Name, Mode);
}

void WriteConsoleText(std::FILE* Out, const std::string& Text)
{
  std::fwrite(Text.data(), 1, Text.size(), Out);
}

bool IsFolder(std::FILE* Stream)
{
  struct stat Status;
  if (::fstat(::fileno(Stream), &Status) != 0 || !S_ISDIR(Status.st_mode))
    return false;
  // fstat succeeded, so errno does not tell of the folder; set here, it is what SystemError::Now
  // picks up if called next.
  errno = EISDIR;
  return true;
}

bool NamesOpenFile(const char* Name, std::FILE* Stream)
{
  struct stat Open, Named;
  // stat follows symbolic links, so a link counts as its target. Inode numbers are unique only
  // within one device, hence both comparisons.
  return Stream != nullptr && ::fstat(::fileno(Stream), &Open) == 0 && ::stat(Name, &Named) == 0 &&
         Open.st_dev == Named.st_dev && Open.st_ino == Named.st_ino;
}

bool NamesStandardOutput(const char* Name)
{
  struct stat Open;
  return ::fstat(::fileno(stdout), &Open) == 0 &&
         (S_ISREG(Open.st_mode) || S_ISFIFO(Open.st_mode) || S_ISSOCK(Open.st_mode)) && NamesOpenFile(Name, stdout);
}

#endif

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
  // Number is empty when neither folder matched or nothing follows it. Nine digits reach at most
  // 999999999, which fits a 32-bit int, so the sum below cannot overflow.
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

std::filesystem::path NativePath(const char* Name)
{
#ifdef _WIN32
  // Built from a narrow string, the path would be read in the system's code page, not as UTF-8.
  return std::filesystem::path(WideName(Name));
#else
  return std::filesystem::path(Name);
#endif
}
