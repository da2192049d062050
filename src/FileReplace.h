// The platform calls behind replacing an output file only when it is
// complete: what the target name stands for, a new temporary file beside it,
// the rename over it, and its removal.
#pragma once

#include <cstdio>
#include <filesystem>

// A command-line file name as the platform's path (on Windows the name is
// UTF-8, as the program carries every name there).
std::filesystem::path NativePath(const char* Name);

enum class TargetKind {
  Absent,       // nothing stands there yet (a dangling link leads to such a name)
  Regular,      // an existing file that can be written
  Refused,      // fopen(..., "w") would fail: a folder, a file that cannot be written, a link loop, no name
  Special,      // a device or a FIFO: written directly, never replaced
};

struct OutputTarget {
  TargetKind Kind = TargetKind::Refused;
  std::filesystem::path Path;  // the name given, with symbolic links followed to the file they lead to
  unsigned Mode = 0;           // permission bits of an existing regular file
  long long Owner = -1;        // its owner and group, where the system has them
  long long Group = -1;
};

// The descriptor that a name like /dev/stdout, /dev/stderr, /dev/fd/N or
// /proc/self/fd/N stands for (N in decimal), or -1 for any other name (and
// on systems without such names).
int DescriptorNamed(const char* Name);

// A stream that writes into the open descriptor as it stands (appending
// where it appends), or null when the descriptor is not open.
std::FILE* OpenDescriptor(int Descriptor);

// What the output name stands for; nothing is created or changed.
OutputTarget InspectTarget(const char* Name);

struct TempFile {
  std::FILE* Stream = nullptr;  // open for binary writing
  std::filesystem::path Path;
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

// Moves the closed temporary file over the target in one step. Where the
// system refuses the move but the target can be written (a file mounted
// over its own name, another user's file in a folder that keeps it, another
// file system), the whole temporary file is copied into the target instead;
// the temporary file is left for the caller to remove. False when neither
// works.
bool ReplaceTarget(const std::filesystem::path& Temp, const std::filesystem::path& Target);

// Removes a file; quietly does nothing when it cannot.
void RemoveFile(const std::filesystem::path& Path);

// True when both names exist and are the same file (device and inode, so a
// second name, a hard link or a symbolic link all count).
bool SameFile(const char* Name1, const char* Name2);
