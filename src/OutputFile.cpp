#include "OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "Diagnostics.h"
#include "Errors.h"
#include "FileReplace.h"
#include "Globals.h"
#include "Interrupts.h"
#include "NativeNames.h"
#include "StandardStreams.h"

namespace {

enum class Writing {
  Replacing,  // a temporary file, put in the target's place when complete
  Directly,   // the target itself: a device, a FIFO, a file in a folder that takes no new file, a descriptor
  Standard,   // standard output ("-"), flushed but never closed
};

// The output being written.
Writing Kind = Writing::Replacing;
std::filesystem::path TempPath;
std::filesystem::path TargetPath;

void CloseStream(std::FILE*& Stream)
{
  if (Stream != nullptr) {
    std::fclose(Stream);
    Stream = nullptr;
  }
}

// Every input stream: before a replaced output is renamed (it may be one of
// them), and at the end of the run.
void CloseInputs()
{
  CloseStream(SRecInFile);
  CloseStream(SRecInFile2);
  for (std::FILE*& Stream : AddInFiles)
    CloseStream(Stream);
  AddInFiles.clear();
}

// Code, with the reason the system gave for the output's last failed call.
unsigned OutputRefused(unsigned Code)
{
  NoteSystemReason(OutputFileName.c_str(), Code == ErrOpenOutput ? "cannot be created" : "cannot be written");
  return Code;
}

unsigned OpenDirectly()
{
  ClearSystemError();
  SRecOutFile = OpenNamed(OutputFileName.c_str(), "wb");
  Kind = Writing::Directly;
  return SRecOutFile != nullptr ? ErrNone : OutputRefused(ErrOpenOutput);
}

}  // namespace

unsigned OpenOutputFile()
{
  // The program's own lines come before what it writes, wherever that goes.
  std::fflush(stdout);
  std::fflush(stderr);
  if (OutputFileName == StandardStreamName) {
    UseBinaryMode(stdout);
    SRecOutFile = stdout;
    Kind = Writing::Standard;
    return ErrNone;
  }
  if (const int Descriptor = DescriptorNamed(OutputFileName.c_str()); Descriptor >= 0) {
    // Written into the descriptor as it stands: nothing reopened, emptied or renamed.
    ClearSystemError();
    SRecOutFile = OpenDescriptor(Descriptor);
    Kind = Writing::Directly;
    return SRecOutFile != nullptr ? ErrNone : OutputRefused(ErrOpenOutput);
  }
  ClearSystemError();
  const OutputTarget Target = InspectTarget(OutputFileName.c_str());
  switch (Target.Kind) {
  case TargetKind::Refused:
    if (std::error_code Ignored; errno == 0 && std::filesystem::is_directory(Target.Path, Ignored))
      errno = EISDIR;
    return OutputRefused(ErrOpenOutput);
  case TargetKind::Special:
    return OpenDirectly();
  case TargetKind::Absent:
  case TargetKind::Regular:
    break;
  }
  // An interruption waits until the new file is known, so that it is removed.
  HoldInterrupts();
  TempFile Temp;
  ClearSystemError();
  const TempOutcome Made = CreateTempBeside(Target, Temp);
  const int MadeError = errno;
  if (Made == TempOutcome::Created)
    GuardTempFile(Temp.Path);
  ReleaseInterrupts();
  if (Made == TempOutcome::NoPermission && Target.Kind == TargetKind::Regular)
    // The folder takes no new file from this user: the file is written in place.
    return OpenDirectly();
  if (Made != TempOutcome::Created) {
    errno = MadeError;
    return OutputRefused(ErrOpenOutput);
  }
  SRecOutFile = Temp.Stream;
  Kind = Writing::Replacing;
  TempPath = Temp.Path;
  TargetPath = Target.Path;
  return ErrNone;
}

unsigned CommitOutputFile()
{
  if (SRecOutFile == nullptr)
    return ErrNone;
  ClearSystemError();
  if (Kind == Writing::Standard) {
    const bool Written = std::fflush(SRecOutFile) == 0 && !std::ferror(SRecOutFile);
    SRecOutFile = nullptr;
    return Written ? ErrNone : OutputRefused(ErrWriteOutput);
  }
  CloseInputs();
  HoldInterrupts();
  const bool Closed = std::fclose(SRecOutFile) == 0;
  SRecOutFile = nullptr;
  int WriteError = errno;
  bool Written = Closed;
  if (Kind == Writing::Replacing) {
    Written = Closed && ReplaceTarget(TempPath, TargetPath);
    WriteError = errno;
    // Still there when the move was refused (copied, or not) or failed.
    RemoveFile(TempPath);
    ForgetTempFile();
    TempPath.clear();
  }
  Kind = Writing::Replacing;
  ReleaseInterrupts();
  errno = WriteError;
  return Written ? ErrNone : OutputRefused(ErrWriteOutput);
}

void CloseStreams()
{
  DiscardOutputFile();
  CloseInputs();
}

void DiscardOutputFile()
{
  HoldInterrupts();
  if (Kind == Writing::Standard) {
    if (SRecOutFile != nullptr)
      std::fflush(SRecOutFile);
    SRecOutFile = nullptr;
  } else {
    CloseStream(SRecOutFile);
  }
  if (Kind == Writing::Replacing && !TempPath.empty()) {
    RemoveFile(TempPath);
    ForgetTempFile();
  }
  TempPath.clear();
  Kind = Writing::Replacing;
  ReleaseInterrupts();
}
