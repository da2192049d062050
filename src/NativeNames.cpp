#include "NativeNames.h"

#ifdef _WIN32
#include <io.h>

#include "WindowsApi.h"
// CommandLineToArgvW
#include <shellapi.h>
#endif

#ifdef _WIN32

namespace {

std::string Utf8Of(const wchar_t* Wide)
{
  // The first call only measures. With -1 as the length the ending zero is counted too, so "ab"
  // measures 3 and is cut to 2 after the conversion.
  const int Length = WideCharToMultiByte(CP_UTF8, 0, Wide, -1, nullptr, 0, nullptr, nullptr);
  if (Length <= 0)
    return std::string();
  std::string Text(static_cast<std::size_t>(Length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Wide, -1, Text.data(), Length, nullptr, nullptr);
  Text.resize(static_cast<std::size_t>(Length) - 1);
  return Text;
}

std::wstring WideOf(const std::string& Text)
{
  // Here the length is given, so no ending zero is counted. Empty text makes the call return 0,
  // which leads to an empty wide string just as a failure does.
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
  // The C runtime's argv is in the process's code page, which may not hold every character of a
  // name, so the words are split afresh from the wide command line.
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
  // The array and its words are one block, freed only after every word has been copied.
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

#endif
