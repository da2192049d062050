/*
 * Turns the names of a run's inputs into open binary streams, in a fixed order, and stops at the
 * first failure. Streams opened by then stay in the members, which also show whether standard
 * input is taken. Close releases them all.
 */
#include "files/InputFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "messages/Diagnostics.h"
#include "platform/NativeNames.h"

#include "Errors.h"
#include "files/StandardStreams.h"

unsigned InputFiles::OpenOne(const char* Name, std::FILE*& Stream) const
{
  if (Name == nullptr) {
    NoteReason("no input file is named on the command line");
    return ErrNoInputFile;
  }
  if (std::strcmp(Name, StandardStreamName) == 0) {
    // Two files cannot both be standard input.
    if (SRecInFile == stdin || SRecInFile2 == stdin ||
        std::find(AddInFiles.begin(), AddInFiles.end(), stdin) != AddInFiles.end()) {
      NoteReason("%s: standard input is named as two input files", Name);
      return ErrOpenInput;
    }
    UseBinaryMode(stdin);
    Stream = stdin;
    return ErrNone;
  }
  ClearSystemError();
  Stream = OpenNamed(Name, "rb");
  // On POSIX a folder can be opened for reading, so it is tested for apart; its stream stays in
  // Stream for the caller to close.
  if (Stream == nullptr || IsFolder(Stream)) {
    NoteSystemReason(Name, "cannot be opened");
    return ErrOpenInput;
  }
  return ErrNone;
}

unsigned InputFiles::Open(const char* Input, const std::vector<const char*>& Adds, const char* Second)
{
  if (unsigned Error = OpenOne(Input, SRecInFile))
    return Error;
  if (Second != nullptr)
    if (unsigned Error = OpenOne(Second, SRecInFile2))
      return Error;
  for (const char* Name : Adds) {
    std::FILE* Stream = nullptr;
    const unsigned Error = OpenOne(Name, Stream);
    // Kept before the error is tested: a refused folder is still an open stream that Close must
    // reach.
    if (Stream != nullptr)
      AddInFiles.push_back(Stream);
    if (Error != ErrNone)
      return Error;
  }
  return ErrNone;
}

namespace {

void CloseInput(std::FILE*& Stream)
{
  if (Stream != nullptr) {
    std::fclose(Stream);
    Stream = nullptr;
  }
}

}  // namespace

void InputFiles::Close()
{
  CloseInput(SRecInFile);
  CloseInput(SRecInFile2);
  for (std::FILE*& Stream : AddInFiles)
    CloseInput(Stream);
  AddInFiles.clear();
}
