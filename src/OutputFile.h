// The one file a run writes (a conversion's output, the random image file,
// the difference report). It is written to a new temporary file beside the
// target and renamed over the target only once it is complete, so that a
// failed or interrupted run leaves the target exactly as it was, or absent.
#pragma once

// Opens OutputFileName for writing into SRecOutFile: 0, or ErrOpenOutput
// wherever fopen(..., "w") would refuse the name (no name, a folder, a file
// that cannot be written, a link loop, a folder that cannot be created in).
// Devices and FIFOs, and a writable file in a folder that takes no new file,
// are written directly.
[[nodiscard]] unsigned OpenOutputFile();

// Closes the input streams (nothing reads them once loaded, and Windows
// replaces no open file), closes SRecOutFile and puts the new file in the
// target's place: 0, or ErrWriteOutput with the temporary file removed and
// the target untouched. Does nothing when no output is open.
[[nodiscard]] unsigned CommitOutputFile();

// Closes SRecOutFile if it is open and removes a temporary file that was
// never committed.
void DiscardOutputFile();

// The end of every run: an output still open was never completed and is
// discarded (its target stays as it was); the input streams still open are
// closed. Each stream is closed once and forgotten.
void CloseStreams();
