// The input files of a run, opened for reading and closed again. "-" names
// standard input, which a run can read once.
#pragma once

#include <cstdio>
#include <vector>

// Opens the named input file for reading into Stream: 0; ErrNoInputFile
// when no name was given; ErrOpenInput when it cannot be opened, or when it
// is "-" and standard input was taken already.
[[nodiscard]] unsigned OpenInputFile(const char* Name, std::FILE*& Stream);

// Opens every file of Names (the -add files), in order, into AddInFiles: 0,
// or ErrOpenInput for the first that cannot be opened.
[[nodiscard]] unsigned OpenAddFiles(const std::vector<const char*>& Names);

// Opens the files of a run's input image: the input file Input into
// SRecInFile, then Second (the second file of a comparison) into
// SRecInFile2 when one is named, then the -add files Adds: 0, or the code
// of the first that cannot be opened.
[[nodiscard]] unsigned OpenImageFiles(const char* Input, const std::vector<const char*>& Adds,
                                      const char* Second = nullptr);

// Closes every input stream still open, once: before an output is put in
// the place of a file (it may be one of them; Windows replaces no open
// file), and at the end of the run.
void CloseInputFiles();
