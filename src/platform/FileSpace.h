// A file's space reserved on its disk before it is written, and writes at
// a given place of a file, so that threads can write their parts of an
// output at once, each where it belongs. POSIX only: on Windows the output
// is written in order through its stream.
#pragma once

#include <cstddef>
#include <cstdint>

// True where a file can be written at given places by several threads.
bool PlacedWritesWork();

// Reserves the first Length bytes of the open file Descriptor on its disk
// (the file grows to Length when shorter): 0, the system's error number
// (no space, a file-size limit), or EOPNOTSUPP where the file system cannot
// reserve space (ext3, ramfs) or the platform has no such call. The C
// library's stand-in for such file systems reads the file, which a target
// opened for writing alone cannot be, so Linux's own call is made there.
int ReserveFileSpace(int Descriptor, std::uint64_t Length);

// Cuts the open file back to Length bytes: false when it cannot.
bool CutFile(int Descriptor, std::uint64_t Length);

// Writes Bytes of Data into the open file from its byte At on, whatever the
// file's position: 0, or the system's error number.
int WriteAt(int Descriptor, const char* Data, std::size_t Bytes, std::uint64_t At);
