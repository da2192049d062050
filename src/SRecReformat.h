// Conversion of a linear S-record file (-m) into the map's records.
#pragma once

#include <cstdint>

// The -lp address hook, RemapLinearPaged, lives with the page rules.
#include "pages/LinearPaged.h"

[[nodiscard]] unsigned SRecReformat();

// The same over the current map.
std::uint32_t LinearPagedRemap(std::uint32_t A);
