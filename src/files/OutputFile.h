// The one file a run writes (a conversion's output, the random image file,
// the difference report). It is written to a new temporary file beside the
// target and renamed over the target only once it is complete, so that a
// failed or interrupted run leaves the target exactly as it was, or absent.
// The operation that writes it owns the value: it opens, commits or, by
// going out of scope, discards it. Only the temporary file's name is known
// process-wide (files/Interrupts), so that a signal can remove it.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "files/FileReplace.h"
#include "files/InputFiles.h"
#include "platform/SystemMessage.h"

class OutputFile {
public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { Discard(); }

  // Opens the output Name for writing into SRecOutFile: 0, or ErrOpenOutput
  // wherever fopen(..., "w") would refuse the name (no name, a folder, a
  // file that cannot be written, a link loop, a folder that cannot be
  // created in), or where no temporary file can be made. Devices and FIFOs
  // are written directly; for a writable file in a folder that takes no new
  // file from this user, the temporary file is made in the temporary folder
  // and copied into the file when complete.
  [[nodiscard]] unsigned Open(const std::string& Name);

  // Closes the input streams, if any (nothing reads them once loaded, and
  // Windows replaces no open file), closes SRecOutFile and puts the new file in the
  // target's place (renamed over it, or copied into it where it cannot be
  // replaced): 0, or ErrWriteOutput with the temporary file removed and the
  // target untouched, or, when a copy failed halfway, a reason that says the
  // target may be damaged. Does nothing when no output is open.
  [[nodiscard]] unsigned Commit(InputFiles* Inputs = nullptr);

  // Closes SRecOutFile if it is open and removes a temporary file that was
  // never committed: the target stays as it was.
  void Discard();

  // What a failed write of the open output is reported against: the output's
  // name, or, while it is made in the temporary folder first, that folder.
  std::string WriteName() const;

  // The descriptor of the open output where it is a new temporary file
  // beside the target, which the output may be written into in place; else
  // -1 (standard output, a device, a pipe, a descriptor, a file made in the
  // temporary folder and copied in, or Windows, where the output is written
  // in order).
  int InPlaceDescriptor() const;

  std::FILE* SRecOutFile = nullptr;  // the stream the output is written to while open

private:
  enum class Writing {
    Replacing,  // a temporary file beside the target, put in its place when complete
    Copying,    // a temporary file elsewhere (the target's folder takes no new file), copied into it when complete
    Directly,   // the target itself: a device, a FIFO, a descriptor
    Standard,   // standard output ("-"), flushed but never closed
  };

  unsigned Refused(unsigned Code, const SystemError& Error) const;
  void Use(const TempFile& Temp, const OutputTarget& Target, Writing How);
  unsigned OpenElsewhere(const OutputTarget& Target);
  unsigned TargetRefused(const CopyResult& Result) const;
  void WarnOfStagedLeft(const std::filesystem::path& Left) const;
  unsigned OpenDirectly();

  Writing Kind = Writing::Replacing;
  std::filesystem::path TempPath;
  std::filesystem::path TargetPath;
  std::string StagingFolder;  // Copying: the folder the output is written in first
  std::string TargetName;     // the output as the user named it
};
