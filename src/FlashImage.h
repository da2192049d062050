// The memory image of the map: one byte per address from MapStartAddr to
// MapEndAddr, loaded from S-record tokens and written back block by block.
// It stores only what is written: the map is cut into chunks of 64 KiB from
// its start, and a chunk gets memory (filled with the fill byte) when a
// record first writes into it. A chunk never written is all fill byte and
// costs nothing, so a sparse 4 GiB map costs what its records cost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "Utils.h"

class FlashImage {
public:
  static constexpr unsigned ChunkShift = 16;
  static constexpr std::size_t ChunkBytes = std::size_t{1} << ChunkShift;

  std::size_t Size() const { return Count; }
  std::uint8_t Fill() const { return FillByte; }
  std::size_t ChunkCount() const { return Chunks; }
  // Bytes of chunk Index: ChunkBytes, but the last chunk may be shorter.
  std::size_t ChunkSize(std::size_t Index) const
  {
    return Index + 1 < Chunks ? ChunkBytes : Count - (Index << ChunkShift);
  }
  // The bytes of chunk Index, or null when it was never written (all Fill()).
  const std::uint8_t* Chunk(std::size_t Index) const { return Table[Index].get(); }
  // The first written chunk from Index on, or ChunkCount() when none is.
  std::size_t NextWritten(std::size_t Index) const;

  // Chunk Index ready for writing: allocated and filled with Fill() when it
  // was never written. Null when the memory cannot be had. Different
  // threads may prepare and write different chunks at once.
  std::uint8_t* ChunkForWriting(std::size_t Index)
  {
    std::uint8_t* Bytes = Table[Index].get();
    return Bytes != nullptr ? Bytes : NewChunk(Index);
  }
  // The part of [Offset, Offset + Bytes) that lies in Offset's chunk.
  struct ChunkPart {
    std::size_t Index;   // the chunk
    std::size_t Within;  // Offset's place in it
    std::size_t Bytes;   // how many of the bytes lie in it
  };
  static ChunkPart PartAt(std::size_t Offset, std::size_t Bytes)
  {
    const std::size_t Within = Offset & (ChunkBytes - 1);
    return ChunkPart{Offset >> ChunkShift, Within, Bytes < ChunkBytes - Within ? Bytes : ChunkBytes - Within};
  }

  // Copies Bytes bytes to the image offset Offset (wholly within the image).
  // False when the memory for a chunk cannot be had.
  bool Write(std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes);

  // The byte at an offset, and the bytes of [Offset, Offset + Bytes) in one
  // run: in place when they lie in one written chunk, else copied into
  // Scratch (Bytes at most 256 when they do not lie in one chunk).
  std::uint8_t At(std::size_t Offset) const;
  const std::uint8_t* View(std::size_t Offset, std::size_t Bytes, std::uint8_t* Scratch) const;

private:
  friend unsigned AllocImage(FlashImage& Image, bool Fill);
  std::uint8_t* NewChunk(std::size_t Index);

  std::unique_ptr<std::unique_ptr<std::uint8_t[]>[]> Table;
  std::unique_ptr<std::uint8_t[]> FillRun;  // one chunk of Fill(), for views of unwritten chunks
  std::size_t Count = 0;
  std::size_t Chunks = 0;
  std::uint8_t FillByte = 0xFF;
};

// Makes an image of MapSize bytes, each MapFillByte. With Fill false every
// chunk is allocated now and left as it is: for a caller that writes every
// byte. ErrOutOfMemory when MapSize is 0 or the memory cannot be had.
[[nodiscard]] unsigned AllocImage(FlashImage& Image, bool Fill = true);

// Reads the stream to its end and places every data record, moved by
// LoadOffset, in the image. Returns 0; the reader's code (ErrBankAddress,
// ErrShortRecord), with the token echoed; ErrNotInMap for a record not
// wholly in the map, with the token echoed when Echo is set; ErrOpenInput
// when the stream cannot be read. With -strict every token is checked first
// (ErrMalformedRecord, ErrChecksum, echoed), and the whole file at its end
// (ErrNoDataRecords, ErrNoTermination).
[[nodiscard]] unsigned LoadImage(FlashImage& Image, std::FILE* Stream, SRecReader Reader, bool Echo);

// The reader of a banked or a linear file.
SRecReader ReaderFor(bool Banked);

// Opens the named input file for reading into Stream: 0; ErrNoInputFile
// when no name was given; ErrOpenInput when it cannot be opened.
[[nodiscard]] unsigned OpenInputFile(const char* Name, std::FILE*& Stream);

// AllocImage, then LoadImage through the reader of a banked or a linear
// file: 0, or the first code of the two.
[[nodiscard]] unsigned LoadNewImage(FlashImage& Image, std::FILE* Stream, bool Banked, bool Echo);

// Changes the address a linear block is written at.
using AddrHook = std::uint32_t (*)(std::uint32_t);

// Writes every block of SRecBlockSize bytes (and a last, shorter one) that
// is not all ErasedState to SRecOutFile, banked or linear as OutputBanked
// says, then the terminator. Linear blocks moved by a hook are cut where the
// processor's windows meet (see DumpHookedBlock). 0, or ErrWriteOutput when
// the file cannot be written.
[[nodiscard]] unsigned EmitImage(const FlashImage& Image, AddrHook Hook);

// The same on Threads threads (1: on this one alone); the output is byte for
// byte the same.
[[nodiscard]] unsigned EmitImage(const FlashImage& Image, AddrHook Hook, unsigned Threads);

// True when banked records cannot address the map: pages above $FF.
bool BankedMapTooHigh();
