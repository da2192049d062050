// The input files of a run, opened for reading. "-" names standard input,
// which a run can read once.
#pragma once

#include <cstdio>

// Opens the named input file for reading into Stream: 0; ErrNoInputFile
// when no name was given; ErrOpenInput when it cannot be opened, or when it
// is "-" and standard input was taken already.
[[nodiscard]] unsigned OpenInputFile(const char* Name, std::FILE*& Stream);

// Opens every -add file, in command-line order, into AddInFiles: 0, or
// ErrOpenInput for the first that cannot be opened.
[[nodiscard]] unsigned OpenAddFiles();
