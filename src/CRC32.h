// CRC-32 of the whole map image: polynomial $04C11DB7 worked most
// significant bit first, start $FFFFFFFF, result complemented. CRC32Tbl is
// the table of that polynomial, the classic definition of the CRC; the
// value is worked by the engine every -sum CRC uses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "Globals.h"
#include "codec/SumMethods.h"

class ImageStore;

extern const std::array<std::uint32_t, 256> CRC32Tbl;

// The CRC of the -crc line: CRC-32/BZIP2, one of the -sum engine's CRCs.
SumMethod MapCrcMethod();

// The -crc line's value over the whole image (CRC-32/BZIP2, complemented),
// fill bytes included: written chunks byte by byte, runs of unwritten
// chunks folded in at once; on up to Threads threads when at least
// ParallelSumChunks chunks (4 MiB) are written.
std::uint32_t ImageCRC32(const ImageStore& Image, unsigned Threads = 1);

// The -crc operation: loads the input file and prints the map's CRC line.
[[nodiscard]] unsigned CalcCRC32(const Settings& Run);
