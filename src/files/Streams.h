// The streams of a run: the console the program's own lines go to, and the
// input and output files, opened by the operations and closed by main.
#pragma once

#include <cstdio>
#include <vector>

#include "platform/NativeNames.h"  // StandardStreamName

// Where the program's own lines go (banner, usage, progress, echoed tokens,
// error lines): standard output, or standard error when the output itself
// goes to standard output (-o -).
extern std::FILE* ConsoleOut;

// Streams opened by the operations and closed by main; null when not open.
extern std::FILE* SRecInFile;
extern std::FILE* SRecInFile2;
extern std::vector<std::FILE*> AddInFiles;  // the -add files' streams, in command-line order
extern std::FILE* SRecOutFile;

// Forgets every stream without closing it, the console standard output again.
void ForgetStreams();

// Forgets the streams of an earlier run without closing them, and the
// reason it noted: main calls it first, and so do the tests and fuzzers
// that run operations one after another.
void ForgetRun();
