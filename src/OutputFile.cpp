#include "OutputFile.h"

#include <cstdio>

#include "Errors.h"
#include "FileReplace.h"
#include "Globals.h"
#include "Interrupts.h"

namespace {

// The output being written; Replacing is false for a file written directly.
bool Replacing = false;
std::filesystem::path TempPath;
std::filesystem::path TargetPath;

void CloseStream(std::FILE*& Stream)
{
  if (Stream != nullptr) {
    std::fclose(Stream);
    Stream = nullptr;
  }
}

unsigned OpenDirectly()
{
  SRecOutFile = std::fopen(OutputFileName.c_str(), "wb");
  return SRecOutFile != nullptr ? ErrNone : ErrOpenOutput;
}

}  // namespace

unsigned OpenOutputFile()
{
  const OutputTarget Target = InspectTarget(OutputFileName.c_str());
  switch (Target.Kind) {
  case TargetKind::Refused:
    return ErrOpenOutput;
  case TargetKind::Special:
    return OpenDirectly();
  case TargetKind::Absent:
  case TargetKind::Regular:
    break;
  }
  TempFile Temp;
  if (!CreateTempBeside(Target, Temp))
    // The folder takes no new file: an existing file is written in place.
    return Target.Kind == TargetKind::Regular ? OpenDirectly() : ErrOpenOutput;
  GuardTempFile(Temp.Path);
  SRecOutFile = Temp.Stream;
  Replacing = true;
  TempPath = Temp.Path;
  TargetPath = Target.Path;
  return ErrNone;
}

unsigned CommitOutputFile()
{
  if (SRecOutFile == nullptr)
    return ErrNone;
  CloseStream(SRecInFile);
  CloseStream(SRecInFile2);
  HoldInterrupts();
  const bool Closed = std::fclose(SRecOutFile) == 0;
  SRecOutFile = nullptr;
  bool Written = Closed;
  if (Replacing) {
    Written = Closed && ReplaceTarget(TempPath, TargetPath);
    if (!Written)
      RemoveFile(TempPath);
    ForgetTempFile();
    Replacing = false;
  }
  ReleaseInterrupts();
  return Written ? ErrNone : ErrWriteOutput;
}

void CloseStreams()
{
  DiscardOutputFile();
  CloseStream(SRecInFile);
  CloseStream(SRecInFile2);
}

void DiscardOutputFile()
{
  HoldInterrupts();
  CloseStream(SRecOutFile);
  if (Replacing) {
    RemoveFile(TempPath);
    ForgetTempFile();
    Replacing = false;
  }
  ReleaseInterrupts();
}
