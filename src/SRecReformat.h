// Conversion of a linear S-record file (-m) into the map's records.
#pragma once

#include <cstdint>

[[nodiscard]] unsigned SRecReformat();

// The -lp address hook: the window $8000-$BFFF of the processor's address
// space goes to the map's first page, the two fixed pages to the map's last
// two pages; other addresses stay. A is a block address, S the map's start
// and E its end.
std::uint32_t RemapLinearPaged(std::uint32_t A, std::uint32_t S, std::uint32_t E);

// The same over the current map.
std::uint32_t LinearPagedRemap(std::uint32_t A);
