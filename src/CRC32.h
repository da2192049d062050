// CRC-32 of the whole map image: polynomial $04C11DB7 worked most
// significant bit first, start $FFFFFFFF, result complemented.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

extern const std::array<std::uint32_t, 256> CRC32Tbl;

// Carries the running CRC over Bytes bytes, one table step per byte.
std::uint32_t UpdateCRC32Bytewise(std::uint32_t CRC, const std::uint8_t* Data, std::size_t Bytes);

// The same result, eight bytes per step through tables derived from CRC32Tbl.
std::uint32_t UpdateCRC32(std::uint32_t CRC, const std::uint8_t* Data, std::size_t Bytes);

// The -crc operation: loads the input file and prints the map's CRC line.
[[nodiscard]] unsigned CalcCRC32();
