// Writing an image as record lines: every block that is not all erased, in
// the order of the image, then the terminator. A large output is encoded in
// parts on the pool's threads while the calling thread writes the parts
// done, in order; the text is the same byte for byte as one thread's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/ImageStore.h"
#include "output/RecordWriters.h"

// Changes the address a linear block is written at; MapStart and MapEnd are
// the map's bounds.
using AddrHook = std::uint32_t (*)(std::uint32_t Address, std::uint32_t MapStart, std::uint32_t MapEnd);

// How an image is written: everything the threads need, so that they read
// no setting.
struct EmitRules {
  std::uint32_t MapStart;
  std::uint32_t MapEnd;
  std::uint8_t BlockSize;
  std::uint8_t Erased;             // blocks of nothing but this are left out
  bool Banked;                     // banked S2 records, else linear ones
  bool OnlyS2;                     // -s2: linear records are S2 from address 0
  AddrHook Hook;                   // moves linear blocks, or null
  std::uint32_t OutputOffset = 0;  // -oo: added to every linear record's address, after the hook
  // Cuts of hooked blocks left out (their image offsets, in rising order):
  // they would land where a cut that records wrote lands too.
  const std::vector<std::size_t>* LeftOut = nullptr;
  OutputFormat Format = OutputFormat::SRecords;       // or Intel HEX (linear), or the image's bytes
  const std::string* Header = nullptr;                // -header: the S0 record's text an S-record file begins with
  const std::vector<ImageRange>* Excludes = nullptr;  // -exclude: no record covers a byte of them
  bool Start = false;                                 // -start: the termination record carries StartAddress
  std::uint32_t StartAddress = 0;
};

// What moving the blocks by the hook would write twice: cuts that land
// where another is written, when both hold bytes records wrote.
struct MoveClash {
  std::size_t Moved;  // the image offset of the cut the hook moves
  std::size_t Onto;   // and of the cut it would land on, which stays
};

// Before a hooked output is written: finds every cut the hook moves onto
// a cut it leaves in place, both to be written. Where only one of them
// holds bytes that records wrote, the other (fill alone) is put into
// LeftOut; where both do, Clash names them and the answer is false.
[[nodiscard]] bool PlanHookedMove(const ImageStore& Image, const EmitRules& Rules, std::vector<std::size_t>& LeftOut,
                                  MoveClash& Clash);

// Outputs of at least this many parts are written on several threads.
inline constexpr std::size_t ParallelEmitParts = 16;

// Where the parts of the output of Image begin, each a block start: the
// first 0, the last the image's size.
std::vector<std::size_t> PartBounds(const ImageStore& Image, const EmitRules& Rules);

// What writing an image came to: 0, ErrWriteOutput (with the system's
// error number of the write that failed, on whichever thread it failed),
// or ErrOutOfMemory.
struct WriteResult {
  unsigned Error;
  int SystemError;
};

// Writes the image to Out on up to Threads threads, then the terminator.
// Blocks moved by a hook are cut where the processor's windows meet, so
// that no byte is carried to another window's destination. PlaceDescriptor,
// when not -1, is the descriptor of Out's file, a new regular file of the
// program's own: the records are then written in place (below), and in
// order through Out only where that cannot be done.
[[nodiscard]] WriteResult WriteImage(const ImageStore& Image, const EmitRules& Rules, std::FILE* Out, unsigned Threads,
                                     int PlaceDescriptor = -1);

// Writing in place: the length of each part's text is counted first, the
// file's space reserved for the whole, and every thread encodes a part at a
// time and writes it at its place in the file, while the others do theirs.
enum class InPlaceOutcome {
  Written,
  NotTried,  // no room reserved, no buffers, or a part not as counted: the file is as it was, to be written in order
  Failed,    // no space, a file-size limit: Result says why
};
struct InPlaceResult {
  InPlaceOutcome Outcome;
  WriteResult Result;
};

// The records of the image and the terminator written in place into the
// file Descriptor from its byte Base on.
[[nodiscard]] InPlaceResult WriteImageInPlace(const ImageStore& Image, const EmitRules& Rules, int Descriptor,
                                              std::uint64_t Base, unsigned Threads);
