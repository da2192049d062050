/*
 * Keeps the one reason a run failed and writes the console lines that tell of it, along with
 * warnings and notices. The first reason noted wins: later ones are dropped until ClearReason
 * empties the store. TellReason prints that reason, or the table's message for the code when none
 * was noted. Lines go to the stream set by TellTo, or to standard error.
 */
#include "Diagnostics.h"

#include <cassert>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

#include "Errors.h"
#include "NativeNames.h"
#include "SystemMessage.h"

#ifdef _WIN32
#include "WindowsApi.h"
#endif

namespace {

std::string Reason;
bool Noted = false;
std::FILE* Told = nullptr;  // null: standard error

// The reason store has one writer: the thread that set the run up. Work on
// other threads hands its codes back to it instead.
std::thread::id Owner;

void CheckOwner()
{
  if (Owner == std::thread::id())
    Owner = std::this_thread::get_id();
  assert(Owner == std::this_thread::get_id() && "a reason is noted on the thread that runs the operation");
}

std::FILE* TellStream()
{
  return Told != nullptr ? Told : stderr;
}

// The first vsnprintf only measures and uses up Args, so the second, which fills the line, needs
// its own copy. A formatting error (negative length) gives an empty line.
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

bool HasReason()
{
  return Noted;
}

// Also hands the store to the calling thread, so a new run may start on another thread without
// tripping the assert in CheckOwner.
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

// Strips the line break most entries end with, since TellReason adds its own. The null entry 47
// and codes past the table give BadError.
std::string MessageOf(unsigned Error)
{
  std::string Message =
      Error < static_cast<unsigned>(MaxError) && ErrorString[Error] != nullptr ? ErrorString[Error] : BadError;
  while (!Message.empty() && Message.back() == '\n')
    Message.pop_back();
  return Message;
}

void TellTo(std::FILE* Out)
{
  Told = Out;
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

std::string ShownText(std::string_view Text)
{
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string Shown;
  Shown.reserve(Text.size());
  for (const char C : Text) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and be escaped
    // as control characters; as it is, UTF-8 text passes unchanged. Byte 0x1B becomes \x1B: high
    // digit 1, low digit 11, or B.
    const unsigned char Byte = static_cast<unsigned char>(C);
    if (Byte < 0x20 || Byte == 0x7F) {
      const char Escaped[] = {'\\', 'x', Digits[Byte >> 4], Digits[Byte & 15]};
      Shown.append(Escaped, sizeof Escaped);
    } else {
      Shown += C;
    }
  }
  return Shown;
}

const char* ShownName(const char* Name)
{
  return Name != nullptr ? Name : "";
}
