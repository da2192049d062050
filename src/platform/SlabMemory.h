// Memory for the image's slabs of chunks. A slab of a whole number of
// 2 MiB starts on a 2 MiB boundary, so that no two such slabs share a
// page-table page: threads filling slabs of their own never wait on each
// other's in the kernel. Asked for, it is also backed by large pages where
// the system gives them: a thread's first touch of it is then one page
// fault instead of 512, but a large page holds memory as soon as one byte
// of it is touched.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t LargePageBytes = std::size_t{2} << 20;

// Bytes of memory, in large pages when LargePages and the system has them,
// or null when they cannot be had. Its contents are not set.
std::uint8_t* AllocateSlab(std::size_t Bytes, bool LargePages);

// Gives back what AllocateSlab gave for the same Bytes; null does nothing.
void FreeSlab(std::uint8_t* Slab, std::size_t Bytes);
