// File names and console text as the platform wants them. On Windows the
// command line is read as UTF-16 and its words carried as UTF-8 inside the
// program, files are opened through the wide calls, and text for a console
// window is written to it as UTF-16, so that a name in any script shows as
// it was typed. Elsewhere names are bytes, taken and printed as they are.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// The name that stands for standard input (as an input) or standard output
// (as the output), and standard output's descriptor.
inline constexpr char StandardStreamName[] = "-";
inline constexpr int StandardOutputDescriptor = 1;

// The command line's words, the program's name first: on Windows from
// GetCommandLineW, as UTF-8; elsewhere argv as it stands.
std::vector<std::string> CommandWords(int argc, char* argv[]);

// A command-line file name as the platform's path (on Windows the name is
// UTF-8, as the program carries every name there).
std::filesystem::path NativePath(const char* Name);

// fopen of a name as the program carries it (UTF-8 on Windows).
std::FILE* OpenNamed(const char* Name, const char* Mode);

// Text (UTF-8 on Windows) written to Out: to a Windows console as UTF-16,
// anywhere else as the bytes it is.
void WriteConsoleText(std::FILE* Out, const std::string& Text);

// True when Name names the very file open in Stream, by identity (device
// and inode; on Windows volume serial number and file index), so that a
// second name, a link or standard input all count. False when Name names
// nothing, or Stream is no file the system can tell.
bool NamesOpenFile(const char* Name, std::FILE* Stream);

// True when Stream is open on a folder, which can be opened but not read
// on some systems; errno (and GetLastError() on Windows) then says so.
bool IsFolder(std::FILE* Stream);

// True when Name names the file open on standard output, by identity, and
// that is a regular file, a pipe or a socket (whatever the spelling:
// /dev//stdout, /proc/thread-self/fd/1, the log a script appends to).
// Devices are not: they are written by name.
bool NamesStandardOutput(const char* Name);

// The descriptor that a name like /dev/stdout, /dev/stderr, /dev/fd/N or
// /proc/self/fd/N stands for (N in decimal), or -1 for any other name (and
// on systems without such names).
int DescriptorNamed(const char* Name);

#ifdef _WIN32
// A UTF-8 name as UTF-16, for the wide calls.
std::wstring WideName(const char* Name);
#endif
