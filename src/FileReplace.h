// The platform calls behind replacing an output file only when it is
// complete: what the target name stands for, a new temporary file beside it,
// the rename over it, and its removal.
#pragma once

#include <cstdio>
#include <filesystem>

// A command-line file name as the platform's path (on Windows the name is
// read in the console's code page, as fopen reads it).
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
};

// What the output name stands for; nothing is created or changed.
OutputTarget InspectTarget(const char* Name);

struct TempFile {
  std::FILE* Stream = nullptr;  // open for binary writing
  std::filesystem::path Path;
};

// Creates a new, exclusive file in the target's folder whose name starts
// with a dot and the target's name: with the target's permission bits, or
// those a new file would get. False when the folder cannot take one.
bool CreateTempBeside(const OutputTarget& Target, TempFile& Temp);

// Moves the closed temporary file over the target in one step.
bool ReplaceTarget(const std::filesystem::path& Temp, const std::filesystem::path& Target);

// Removes a file; quietly does nothing when it cannot.
void RemoveFile(const std::filesystem::path& Path);

// True when both names exist and are the same file (device and inode, so a
// second name, a hard link or a symbolic link all count).
bool SameFile(const char* Name1, const char* Name2);
