// CRC-32 of the whole map image: polynomial $04C11DB7 worked most
// significant bit first, start $FFFFFFFF, result complemented.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "Globals.h"

class ImageStore;

extern const std::array<std::uint32_t, 256> CRC32Tbl;

// Carries the running CRC over Bytes bytes, one table step per byte.
std::uint32_t UpdateCRC32Bytewise(std::uint32_t CRC, const std::uint8_t* Data, std::size_t Bytes);

// The same result, eight bytes per step through tables derived from CRC32Tbl.
std::uint32_t UpdateCRC32(std::uint32_t CRC, const std::uint8_t* Data, std::size_t Bytes);

// The running CRC carried over Bytes bytes of value 0 (what a register that
// goes on over more data becomes: the left part of a combination of CRCs),
// in O(log Bytes) steps.
std::uint32_t ShiftCRC32(std::uint32_t CRC, std::uint64_t Bytes);

// The running CRC carried over Bytes bytes that all hold Value, in
// O(log Bytes) steps: the same as UpdateCRC32 over such a run.
std::uint32_t UpdateCRC32Run(std::uint32_t CRC, std::uint8_t Value, std::uint64_t Bytes);

// Images with this many written chunks (4 MiB) or more are worked on
// several threads.
extern const std::size_t ParallelCRCChunks;

// The running CRC (from $FFFFFFFF, not complemented) over the whole image:
// written chunks byte by byte, runs of unwritten chunks folded in at once;
// on up to Threads threads when at least ParallelCRCChunks chunks (4 MiB)
// are written.
std::uint32_t ImageCRC32(const ImageStore& Image, unsigned Threads = 1);

// The -crc operation: loads the input file and prints the map's CRC line.
[[nodiscard]] unsigned CalcCRC32(const Settings& Run);
