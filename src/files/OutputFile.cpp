#include "files/OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "Errors.h"
#include "files/FileReplace.h"
#include "files/InputFiles.h"
#include "files/Interrupts.h"
#include "files/StandardStreams.h"
#include "files/Streams.h"
#include "messages/Diagnostics.h"
#include "platform/NativeNames.h"

namespace {

void CloseStream(std::FILE*& Stream)
{
  if (Stream != nullptr) {
    std::fclose(Stream);
    Stream = nullptr;
  }
}

}  // namespace

// Code, with the reason the system gave for the output's failed call.
unsigned OutputFile::Refused(unsigned Code, const SystemError& Error) const
{
  NoteFileError(TargetName.c_str(), Error, Code == ErrOpenOutput ? "cannot be created" : "cannot be written");
  return Code;
}

void OutputFile::Use(const TempFile& Temp, const OutputTarget& Target, Writing How)
{
  SRecOutFile = Temp.Stream;
  Kind = How;
  TempPath = Temp.Path;
  TargetPath = Target.Path;
}

unsigned OutputFile::OpenElsewhere(const OutputTarget& Target)
{
  HoldInterrupts();
  TempFile Temp;
  const TempOutcome Made = CreateTempElsewhere(Target, Temp);
  if (Made == TempOutcome::Created) {
    GuardTempFile(Temp.Path);
    Use(Temp, Target, Writing::Copying);
    StagingFolder = Temp.Folder;
  }
  ReleaseInterrupts();
  if (Made == TempOutcome::Created)
    return ErrNone;
  // The target is fine; the folder the output would be made in first is not.
  NoteFileError(Temp.Folder.c_str(), Temp.Error, "cannot take a new file");
  return ErrOpenOutput;
}

// Why a finished output did not reach its target.
unsigned OutputFile::TargetRefused(const CopyResult& Result) const
{
  if (Result.Outcome == CopyOutcome::Damaged) {
    const std::string Name = TargetName + " (written in place, it may be damaged)";
    NoteFileError(Name.c_str(), Result.Error, "cannot be written");
    return ErrWriteOutput;
  }
  return Refused(ErrWriteOutput, Result.Error);
}

// A file that a killed copy into the same target left where it was staged:
// it holds that run's whole output, which the user may want.
void OutputFile::WarnOfStagedLeft(const std::filesystem::path& Left) const
{
  const std::u8string Shown = Left.u8string();
  Warn("%s: %s holds the complete output of an interrupted copy; left in place", TargetName.c_str(),
       std::string(reinterpret_cast<const char*>(Shown.c_str()), Shown.size()).c_str());
}

unsigned OutputFile::OpenDirectly()
{
  ClearSystemError();
  SRecOutFile = OpenNamed(TargetName.c_str(), "wb");
  Kind = Writing::Directly;
  return SRecOutFile != nullptr ? ErrNone : Refused(ErrOpenOutput, SystemError::Now());
}

unsigned OutputFile::Open(const std::string& Name)
{
  TargetName = Name;
  // The program's own lines come before what it writes, wherever that goes.
  std::fflush(stdout);
  std::fflush(stderr);
  // Any other name of the file or pipe on standard output is written there
  // as "-" is: a log the run appends to is not replaced.
  if (TargetName == StandardStreamName ||
      (DescriptorNamed(TargetName.c_str()) < 0 && NamesStandardOutput(TargetName.c_str()))) {
    UseBinaryMode(stdout);
    SRecOutFile = stdout;
    Kind = Writing::Standard;
    return ErrNone;
  }
  if (const int Descriptor = DescriptorNamed(TargetName.c_str()); Descriptor >= 0) {
    // Written into the descriptor as it stands: nothing reopened, emptied or renamed.
    ClearSystemError();
    SRecOutFile = OpenDescriptor(Descriptor);
    Kind = Writing::Directly;
    return SRecOutFile != nullptr ? ErrNone : Refused(ErrOpenOutput, SystemError::Now());
  }
  ClearSystemError();
  const OutputTarget Target = InspectTarget(TargetName.c_str());
  switch (Target.Kind) {
  case TargetKind::Refused: {
    SystemError Why = SystemError::Now();
    if (std::error_code Ignored; Why.Number == 0 && std::filesystem::is_directory(Target.Path, Ignored))
      Why.Number = EISDIR;
    return Refused(ErrOpenOutput, Why);
  }
  case TargetKind::Special:
    return OpenDirectly();
  case TargetKind::Absent:
  case TargetKind::Regular:
    break;
  }
  // An interruption waits until the new file is known, so that it is removed.
  HoldInterrupts();
  TempFile Temp;
  const TempOutcome Made = CreateTempBeside(Target, Temp);
  if (Made == TempOutcome::Created)
    GuardTempFile(Temp.Path);
  ReleaseInterrupts();
  if (Made == TempOutcome::NoPermission && Target.Kind == TargetKind::Regular)
    // The folder takes no new file from this user: the output is made
    // whole in the temporary folder first, then copied into the file.
    return OpenElsewhere(Target);
  if (Made != TempOutcome::Created)
    return Refused(ErrOpenOutput, Temp.Error);
  Use(Temp, Target, Writing::Replacing);
  return ErrNone;
}

std::string OutputFile::WriteName() const
{
  return Kind == Writing::Copying ? StagingFolder : TargetName;
}

int OutputFile::InPlaceDescriptor() const
{
#ifdef _WIN32
  return -1;
#else
  return SRecOutFile != nullptr && Kind == Writing::Replacing ? ::fileno(SRecOutFile) : -1;
#endif
}

unsigned OutputFile::Commit(InputFiles* Inputs)
{
  if (SRecOutFile == nullptr)
    return ErrNone;
  ClearSystemError();
  if (Kind == Writing::Standard) {
    const bool Written = std::fflush(SRecOutFile) == 0 && !std::ferror(SRecOutFile);
    SRecOutFile = nullptr;
    return Written ? ErrNone : Refused(ErrWriteOutput, SystemError::Now());
  }
  if (Inputs != nullptr)
    Inputs->Close();
  HoldInterrupts();
  const bool Closed = std::fclose(SRecOutFile) == 0;
  SRecOutFile = nullptr;
  CopyResult Result{Closed ? CopyOutcome::Copied : CopyOutcome::Untouched, SystemError::Now()};
  const StagedLeftNotice Notice = [this](const std::filesystem::path& Left) { WarnOfStagedLeft(Left); };
  // The last of the output did not reach the temporary folder.
  if (!Closed && Kind == Writing::Copying)
    NoteFileError(StagingFolder.c_str(), Result.Error, "cannot be written");
  if (Closed && Kind == Writing::Replacing)
    Result = ReplaceTarget(TempPath, TargetPath, Notice);
  else if (Closed && Kind == Writing::Copying)
    Result = CopyInto(TempPath, TargetPath, Notice);
  if (Kind == Writing::Replacing || Kind == Writing::Copying) {
    // Still there when the move was refused (copied, or not) or failed.
    RemoveFile(TempPath);
    ForgetTempFile();
    TempPath.clear();
  }
  Kind = Writing::Replacing;
  ReleaseInterrupts();
  return Result.Outcome == CopyOutcome::Copied ? ErrNone : TargetRefused(Result);
}

void OutputFile::Discard()
{
  HoldInterrupts();
  if (Kind == Writing::Standard) {
    if (SRecOutFile != nullptr)
      std::fflush(SRecOutFile);
    SRecOutFile = nullptr;
  } else {
    CloseStream(SRecOutFile);
  }
  if ((Kind == Writing::Replacing || Kind == Writing::Copying) && !TempPath.empty()) {
    RemoveFile(TempPath);
    ForgetTempFile();
  }
  TempPath.clear();
  Kind = Writing::Replacing;
  ReleaseInterrupts();
}
