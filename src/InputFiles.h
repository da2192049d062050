// The input files of a run, opened for reading.
#pragma once

#include <cstdio>

// Opens the named input file for reading into Stream: 0; ErrNoInputFile
// when no name was given; ErrOpenInput when it cannot be opened.
[[nodiscard]] unsigned OpenInputFile(const char* Name, std::FILE*& Stream);
