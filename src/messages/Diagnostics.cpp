#include "messages/Diagnostics.h"

#include <cassert>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

#include "Errors.h"
#include "platform/NativeNames.h"
#include "platform/SystemMessage.h"

#ifdef _WIN32
#include "platform/WindowsApi.h"
#endif

namespace {

std::string Reason;
bool Noted = false;

// The reason store has one writer: the thread that set the run up. Work on
// other threads hands its codes back to it instead.
std::thread::id Owner;

void CheckOwner()
{
  if (Owner == std::thread::id())
    Owner = std::this_thread::get_id();
  assert(Owner == std::this_thread::get_id() && "a reason is recorded on the thread that runs the operation");
}

std::FILE* TellStream()
{
  return stderr;
}

std::string Formatted(const char* Format, std::va_list Args)
{
  std::va_list Again;
  va_copy(Again, Args);
  const int Length = std::vsnprintf(nullptr, 0, Format, Args);
  std::string Line(Length > 0 ? static_cast<std::size_t>(Length) : 0, '\0');
  if (Length > 0)
    std::vsnprintf(Line.data(), Line.size() + 1, Format, Again);
  va_end(Again);
  return Line;
}

}  // namespace

void NoteReason(const char* Format, ...)
{
  CheckOwner();
  if (Noted)
    return;
  std::va_list Args;
  va_start(Args, Format);
  Reason = Formatted(Format, Args);
  va_end(Args);
  Noted = true;
}

void NoteFileReason(const char* Name, int SystemError, const char* Otherwise)
{
  NoteReason("%s: %s", ShownName(Name), SystemError != 0 ? SystemMessage(SystemError).c_str() : Otherwise);
}

void NoteFileError(const char* Name, const SystemError& Error, const char* Otherwise)
{
  const std::string Words = SystemWords(Error);
  NoteReason("%s: %s", ShownName(Name), Words.empty() ? Otherwise : Words.c_str());
}

void ClearSystemError()
{
  errno = 0;
#ifdef _WIN32
  SetLastError(0);
#endif
}

void NoteSystemReason(const char* Name, const char* Otherwise)
{
  NoteFileError(Name, SystemError::Now(), Otherwise);
}

void ClearReason()
{
  Owner = std::this_thread::get_id();
  Reason.clear();
  Noted = false;
}

void TellReason(unsigned Error)
{
  if (Noted) {
    WriteConsoleText(TellStream(), "Tovamar: " + ShownText(Reason) + "\n");
    return;
  }
  WriteConsoleText(TellStream(), "Tovamar: " + MessageOf(Error) + "\n");
}

std::string MessageOf(unsigned Error)
{
  std::string Message =
      Error < static_cast<unsigned>(MaxError) && ErrorString[Error] != nullptr ? ErrorString[Error] : BadError;
  while (!Message.empty() && Message.back() == '\n')
    Message.pop_back();
  return Message;
}

void Warn(const char* Format, ...)
{
  std::va_list Args;
  va_start(Args, Format);
  WriteConsoleText(TellStream(), "Tovamar: warning: " + ShownText(Formatted(Format, Args)) + "\n");
  va_end(Args);
}

void Tell(const char* Format, ...)
{
  std::va_list Args;
  va_start(Args, Format);
  WriteConsoleText(TellStream(), "Tovamar: " + ShownText(Formatted(Format, Args)) + "\n");
  va_end(Args);
}

namespace {

// The length of the well-formed UTF-8 sequence at the start of Text, or 0.
std::size_t Utf8Length(std::string_view Text)
{
  const auto At = [&](std::size_t I) { return I < Text.size() ? static_cast<unsigned char>(Text[I]) : 0u; };
  const unsigned Lead = At(0);
  // The second byte's range depends on the lead (no overlong forms, no
  // surrogates, nothing past U+10FFFF); later bytes are $80-$BF.
  unsigned Low = 0x80, High = 0xBF;
  std::size_t Length = 0;
  if (Lead >= 0xC2 && Lead <= 0xDF)
    Length = 2;
  else if (Lead >= 0xE0 && Lead <= 0xEF)
    Length = 3, Low = Lead == 0xE0 ? 0xA0 : 0x80, High = Lead == 0xED ? 0x9F : 0xBF;
  else if (Lead >= 0xF0 && Lead <= 0xF4)
    Length = 4, Low = Lead == 0xF0 ? 0x90 : 0x80, High = Lead == 0xF4 ? 0x8F : 0xBF;
  if (Length == 0 || At(1) < Low || At(1) > High)
    return 0;
  for (std::size_t I = 2; I < Length; ++I)
    if (At(I) < 0x80 || At(I) > 0xBF)
      return 0;
  return Length;
}

}  // namespace

std::string ShownText(std::string_view Text)
{
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string Shown;
  Shown.reserve(Text.size());
  const auto Escape = [&](std::size_t From, std::size_t Count) {
    for (std::size_t I = From; I < From + Count; ++I) {
      const unsigned char Byte = static_cast<unsigned char>(Text[I]);
      const char Escaped[] = {'\\', 'x', Digits[Byte >> 4], Digits[Byte & 15]};
      Shown.append(Escaped, sizeof Escaped);
    }
  };
  for (std::size_t I = 0; I < Text.size();) {
    const unsigned char Byte = static_cast<unsigned char>(Text[I]);
    const std::size_t Length = Byte >= 0x80 ? Utf8Length(Text.substr(I)) : 1;
    // C0 controls and DEL; C1 controls as characters (U+0080-U+009F,
    // $C2 $80-$9F) or as bytes outside any sequence.
    const bool Control = Byte < 0x20 || Byte == 0x7F || (Length == 0 && Byte <= 0x9F) ||
                         (Length == 2 && Byte == 0xC2 && static_cast<unsigned char>(Text[I + 1]) <= 0x9F);
    const std::size_t Count = Length == 0 ? 1 : Length;
    if (Control)
      Escape(I, Count);
    else
      Shown.append(Text.substr(I, Count));
    I += Count;
  }
  return Shown;
}

const char* ShownName(const char* Name)
{
  return Name != nullptr ? Name : "";
}
