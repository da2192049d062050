// The one file a run writes (a conversion's output, the random image file,
// the difference report). It is written to a new temporary file beside the
// target and renamed over the target only once it is complete, so that a
// failed or interrupted run leaves the target exactly as it was, or absent.
#pragma once

#include <string>

// Opens the output Name for writing into SRecOutFile: 0, or ErrOpenOutput
// wherever fopen(..., "w") would refuse the name (no name, a folder, a file
// that cannot be written, a link loop, a folder that cannot be created in),
// or where no temporary file can be made. Devices and FIFOs are written
// directly; for a writable file in a folder that takes no new file from
// this user, the temporary file is made in the temporary folder and copied
// into the file when complete.
[[nodiscard]] unsigned OpenOutputFile(const std::string& Name);

// Closes the input streams (nothing reads them once loaded, and Windows
// replaces no open file), closes SRecOutFile and puts the new file in the
// target's place (renamed over it, or copied into it where it cannot be
// replaced): 0, or ErrWriteOutput with the temporary file removed and the
// target untouched, or, when a copy failed halfway, a reason that says the
// target may be damaged. Does nothing when no output is open.
[[nodiscard]] unsigned CommitOutputFile();

// What a failed write of the open output is told against: the output's
// name, or, while it is made in the temporary folder first, that folder.
std::string OutputWriteName();

// The descriptor of the open output where it is a new temporary file beside
// the target, which the output may be written into in place; else -1
// (standard output, a device, a pipe, a descriptor, a file made in the
// temporary folder and copied in, or Windows, where the output is written
// in order).
int OutputInPlaceDescriptor();

// Closes SRecOutFile if it is open and removes a temporary file that was
// never committed.
void DiscardOutputFile();

// The end of every run: an output still open was never completed and is
// discarded (its target stays as it was); the input streams still open are
// closed. Each stream is closed once and forgotten.
void CloseStreams();
