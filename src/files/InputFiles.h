// The input files of a run, opened for reading and closed again. "-" names
// standard input, which a run can read once. The operation that reads them
// owns the value; they are closed when it is committed or goes out of scope.
#pragma once

#include <cstdio>
#include <vector>

class InputFiles {
public:
  InputFiles() = default;
  InputFiles(const InputFiles&) = delete;
  InputFiles& operator=(const InputFiles&) = delete;
  ~InputFiles() { Close(); }

  // Opens the files of a run's input image: the input file Input into
  // SRecInFile, then Second (the second file of a comparison) into
  // SRecInFile2 when one is named, then the -add files Adds into AddInFiles,
  // in order: 0, or the code of the first that cannot be opened (a name
  // that is missing: ErrNoInputFile; one that cannot be opened, or "-" when
  // standard input was taken already: ErrOpenInput).
  [[nodiscard]] unsigned Open(const char* Input, const std::vector<const char*>& Adds, const char* Second = nullptr);

  // Closes every stream still open, once: before an output is put in the
  // place of a file (it may be one of them; Windows replaces no open file),
  // and at the end of the operation.
  void Close();

  std::FILE* SRecInFile = nullptr;
  std::FILE* SRecInFile2 = nullptr;    // the second file of a comparison
  std::vector<std::FILE*> AddInFiles;  // the -add files, in command-line order

private:
  [[nodiscard]] unsigned OpenOne(const char* Name, std::FILE*& Stream) const;
};
