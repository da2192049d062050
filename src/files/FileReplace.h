// The platform calls behind replacing an output file only when it is
// complete: what the target name stands for, a new temporary file beside it,
// the rename over it, and its removal.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>

#include "platform/SystemMessage.h"

enum class TargetKind {
  Absent,   // nothing stands there yet (a dangling link leads to such a name)
  Regular,  // an existing file that can be written
  Refused,  // fopen(..., "w") would fail: a folder, a file that cannot be written, a link loop, no name
  Special,  // a device or a FIFO: written directly, never replaced
};

struct OutputTarget {
  TargetKind Kind = TargetKind::Refused;
  std::filesystem::path Path;  // the name given, with symbolic links followed to the file they lead to
  unsigned Mode = 0;           // permission bits of an existing regular file
  long long Owner = -1;        // its owner and group, where the system has them
  long long Group = -1;
};

// A stream that writes into the open descriptor as it stands (appending
// where it appends), or null when the descriptor is not open.
std::FILE* OpenDescriptor(int Descriptor);

// What the output name stands for; nothing is created or changed.
OutputTarget InspectTarget(const char* Name);

struct TempFile {
  std::FILE* Stream = nullptr;  // open for binary writing
  std::filesystem::path Path;
  SystemError Error;   // what the system said when it could not be made
  std::string Folder;  // made outside the target's folder: that folder, as the reasons name it
};

enum class TempOutcome {
  Created,
  NoPermission,  // the folder refuses new files to this user (EACCES, EPERM)
  Failed,        // anything else: no space, no inodes, too many files, a read-only or failing disk
};

// Creates a new, exclusive file in the target's folder whose name starts
// with a dot and the target's name: with the target's permission bits (and
// owner and group, where the process may give them), or those a new file
// would get.
TempOutcome CreateTempBeside(const OutputTarget& Target, TempFile& Temp);

// Creates a new, exclusive file for the output in the system's temporary
// folder (TMPDIR, else /tmp; on Windows GetTempPathW), readable by this user
// alone: for a target whose folder takes no new file from this user.
TempOutcome CreateTempElsewhere(const OutputTarget& Target, TempFile& Temp);

// How a copy into the target ended: complete; failed with the target as it
// was (no buffer for the new contents, say); or failed once the target was
// being overwritten, so that it may be damaged.
enum class CopyOutcome { Copied, Untouched, Damaged };

// The outcome, with what the system said of the call that failed.
struct CopyResult {
  CopyOutcome Outcome;
  SystemError Error;
};

// The whole of the closed file From written over the existing file To, in
// place (To keeps its name, its links and what stands on it): first To is
// grown to From's length, or left as it was when it cannot be; then it is
// overwritten from its start, cut to the new length and flushed to the disk.
// The caller holds the interrupts meanwhile. A copy that fails puts To's
// access and modification times back as they were, so that a build tool
// does not take the old file for new. Before the first byte is copied,
// Notice (when given) hears of each file in From's folder that bears From's
// name but for its unique part: the staging file of an earlier copy into
// the same target that was killed.
using StagedLeftNotice = std::function<void(const std::filesystem::path& Left)>;
CopyResult CopyInto(const std::filesystem::path& From, const std::filesystem::path& To,
                    const StagedLeftNotice& Notice = {});

// Moves the closed temporary file over the target in one step. Where the
// system refuses the move but the target can be written (a file mounted
// over its own name, another user's file in a folder that keeps it, another
// file system), the temporary file is copied into the target instead; the
// temporary file is left for the caller to remove. Untouched when neither
// works.
CopyResult ReplaceTarget(const std::filesystem::path& Temp, const std::filesystem::path& Target,
                         const StagedLeftNotice& Notice = {});

// Removes a file; quietly does nothing when it cannot.
void RemoveFile(const std::filesystem::path& Path);
