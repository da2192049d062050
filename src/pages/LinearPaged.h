// -lp: linear input read as the processor's 64 KB from the map's start, its
// windows written to their pages: $8000-$BFFF to the map's first page,
// $4000-$7FFF and $C000-$FFFF to its last-but-one and last page. A block is
// cut where the windows meet, so that no byte is carried to another
// window's place.
#pragma once

#include <cstddef>
#include <cstdint>

// Where image address A of the map S-E is written.
std::uint32_t RemapLinearPaged(std::uint32_t A, std::uint32_t S, std::uint32_t E);

// The end of the piece of a block that starts at image offset Offset and
// ends before End: the next place where the windows meet ($4000, $8000,
// $C000 or $10000 from the map's start), or End.
std::size_t WindowCutEnd(std::size_t Offset, std::size_t End);
