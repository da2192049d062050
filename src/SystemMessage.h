// The operating system's words for an error it reported.
#pragma once

#include <string>

// For an errno value: "No such file or directory".
std::string SystemMessage(int ErrorNumber);

#ifdef _WIN32
// For a GetLastError() value, from FormatMessage, without its line break.
std::string WindowsMessage(unsigned long ErrorCode);
#endif
