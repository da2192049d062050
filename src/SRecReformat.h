// Conversion of a linear S-record file (-m) into the map's records.
#pragma once

#include <cstdint>

// The -lp address hook, RemapLinearPaged, lives with the page rules.
#include "Globals.h"
#include "pages/LinearPaged.h"

[[nodiscard]] unsigned SRecReformat(const Settings& Run);
