// What the conversions and -rf write: S-records (the default), Intel HEX
// (-ihex) or the image's bytes (-bin).
#pragma once

#include <cstdint>

enum class OutputFormat : std::uint8_t { SRecords, IntelHex, Binary };
