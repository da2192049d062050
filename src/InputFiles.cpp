#include "InputFiles.h"

#include <cstring>

#include "Errors.h"
#include "Globals.h"
#include "StandardStreams.h"

unsigned OpenInputFile(const char* Name, std::FILE*& Stream)
{
  if (Name == nullptr)
    return ErrNoInputFile;
  if (std::strcmp(Name, StandardStreamName) == 0) {
    // Two files cannot both be standard input.
    if (SRecInFile == stdin || SRecInFile2 == stdin)
      return ErrOpenInput;
    UseBinaryMode(stdin);
    Stream = stdin;
    return ErrNone;
  }
  Stream = std::fopen(Name, "rb");
  return Stream != nullptr ? ErrNone : ErrOpenInput;
}
