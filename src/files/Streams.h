// The console of a run: where the program's own lines go. It is chosen once,
// before the run, and every part of the run writes to it, so it is
// process-wide; the input and output files are values the operation owns
// (files/InputFiles, files/OutputFile).
#pragma once

#include <cstdio>
#include <vector>

#include "platform/NativeNames.h"  // StandardStreamName

// Where the program's own lines go (banner, usage, progress, echoed tokens,
// error lines): standard output, or standard error when the output itself
// goes to standard output (-o -).
extern std::FILE* ConsoleOut;

// The console is standard output again, and the reason an earlier run
// recorded is forgotten: main calls it first, and so do the tests and fuzzers
// that run operations one after another.
void ForgetRun();
