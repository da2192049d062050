// The operating system's words for an error it reported.
#pragma once

#include <string>

// What the system said of a call that failed: errno, and on Windows the
// code GetLastError() gave; both 0 when it said nothing.
struct SystemError {
  int Number = 0;
  unsigned long Code = 0;

  // What the system says now: to be read right after the failed call, on
  // its thread.
  static SystemError Now();
};

// The system's words for it ("No space left on device"), the Windows code's
// first; empty when it said nothing.
std::string SystemWords(const SystemError& Error);

// For an errno value: "No such file or directory".
std::string SystemMessage(int ErrorNumber);

#ifdef _WIN32
// For a GetLastError() value, from FormatMessage, without its line break.
std::string WindowsMessage(unsigned long ErrorCode);
#endif
