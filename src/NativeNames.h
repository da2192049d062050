// File names and console text as the platform wants them. On Windows the
// command line is read as UTF-16 and its words carried as UTF-8 inside the
// program, files are opened through the wide calls, and text for a console
// window is written to it as UTF-16, so that a name in any script shows as
// it was typed. Elsewhere names are bytes, taken and printed as they are.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The command line's words, the program's name first: on Windows from
// GetCommandLineW, as UTF-8; elsewhere argv as it stands.
std::vector<std::string> CommandWords(int argc, char* argv[]);

// fopen of a name as the program carries it (UTF-8 on Windows).
std::FILE* OpenNamed(const char* Name, const char* Mode);

// Text (UTF-8 on Windows) written to Out: to a Windows console as UTF-16,
// anywhere else as the bytes it is.
void WriteConsoleText(std::FILE* Out, const std::string& Text);

#ifdef _WIN32
// A UTF-8 name as UTF-16, for the wide calls.
std::wstring WideName(const char* Name);
#endif
