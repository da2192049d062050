// The streams of a run: the console the program's own lines go to, and the
// input and output files, opened by the operations and closed by main.
#pragma once

#include <cstdio>
#include <vector>

// Where the program's own lines go (banner, usage, progress, echoed tokens,
// error lines): standard output, or standard error when the output itself
// goes to standard output (-o -).
extern std::FILE* ConsoleOut;

// The name that stands for standard input (as an input) or standard output
// (as the output).
inline constexpr char StandardStreamName[] = "-";
inline constexpr int StandardOutputDescriptor = 1;

// Streams opened by the operations and closed by main; null when not open.
extern std::FILE* SRecInFile;
extern std::FILE* SRecInFile2;
extern std::vector<std::FILE*> AddInFiles;  // the -add files' streams, in command-line order
extern std::FILE* SRecOutFile;

// Forgets every stream without closing it, the console standard output again.
void ForgetStreams();
