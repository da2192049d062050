#include "InputFiles.h"

#include "Errors.h"

unsigned OpenInputFile(const char* Name, std::FILE*& Stream)
{
  if (Name == nullptr)
    return ErrNoInputFile;
  Stream = std::fopen(Name, "rb");
  return Stream != nullptr ? ErrNone : ErrOpenInput;
}
