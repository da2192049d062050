/*
 * Copies the system's error codes right after a failed call and turns them into text later, so
 * that calls made in between cannot change what is reported.
 */
#include "platform/SystemMessage.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include "platform/WindowsApi.h"
#endif

SystemError SystemError::Now()
{
  SystemError Error;
  Error.Number = errno;
#ifdef _WIN32
  Error.Code = GetLastError();
#endif
  return Error;
}

std::string SystemWords(const SystemError& Error)
{
#ifdef _WIN32
  if (Error.Code != 0)
    return WindowsMessage(Error.Code);
#endif
  return Error.Number != 0 ? SystemMessage(Error.Number) : std::string();
}

std::string SystemMessage(int ErrorNumber)
{
  // Read at once on the one thread that reports: strerror's buffer is not kept.
  return std::strerror(ErrorNumber);
}

#ifdef _WIN32
std::string WindowsMessage(unsigned long ErrorCode)
{
  char* Text = nullptr;
  // With ALLOCATE_BUFFER the system stores a new buffer's address in Text, hence the cast;
  // LocalFree releases it below. IGNORE_INSERTS leaves marks such as %1 as they are, since no
  // arguments are passed.
  const DWORD Length =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, ErrorCode, 0, reinterpret_cast<char*>(&Text), 0, nullptr);
  std::string Message =
      Length != 0 && Text != nullptr ? std::string(Text, Length) : "error " + std::to_string(ErrorCode);
  if (Text != nullptr)
    LocalFree(Text);
  // "Access is denied.\r\n" becomes "Access is denied".
  while (!Message.empty() &&
         (Message.back() == '\n' || Message.back() == '\r' || Message.back() == ' ' || Message.back() == '.'))
    Message.pop_back();
  return Message;
}
#endif
