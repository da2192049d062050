// The memory image of the map: one byte per address from MapStartAddr to
// MapEndAddr, loaded from S-record tokens and written back block by block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "Utils.h"

class FlashImage {
public:
  std::uint8_t* Data() { return Bytes.get(); }
  const std::uint8_t* Data() const { return Bytes.get(); }
  std::size_t Size() const { return Count; }

private:
  friend unsigned AllocImage(FlashImage& Image, bool Fill);
  std::unique_ptr<std::uint8_t[]> Bytes;
  std::size_t Count = 0;
};

// Makes an image of MapSize bytes, each MapFillByte unless Fill is false.
// ErrOutOfMemory when MapSize is 0 or the memory cannot be had.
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

// True when banked records cannot address the map: pages above $FF.
bool BankedMapTooHigh();
