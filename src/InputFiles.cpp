#include "InputFiles.h"

#include <cerrno>
#include <cstring>

#include "Diagnostics.h"

#include "Errors.h"
#include "Globals.h"
#include "StandardStreams.h"

unsigned OpenInputFile(const char* Name, std::FILE*& Stream)
{
  if (Name == nullptr) {
    NoteReason("no input file is named on the command line");
    return ErrNoInputFile;
  }
  if (std::strcmp(Name, StandardStreamName) == 0) {
    // Two files cannot both be standard input.
    if (SRecInFile == stdin || SRecInFile2 == stdin) {
      NoteReason("%s: standard input is named as two input files", Name);
      return ErrOpenInput;
    }
    UseBinaryMode(stdin);
    Stream = stdin;
    return ErrNone;
  }
  errno = 0;
  Stream = std::fopen(Name, "rb");
  if (Stream == nullptr) {
    NoteSystemReason(Name, "cannot be opened");
    return ErrOpenInput;
  }
  return ErrNone;
}
