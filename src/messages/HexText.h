// Numbers as the program's messages write them.
#pragma once

#include <cstdint>
#include <string>

// "$" and upper-case hex digits without leading zeros: $0, $FC000.
std::string HexValue(std::uint64_t Value);

// A count and its noun in the number it takes: "1 byte", "2 bytes".
std::string Counted(std::uint64_t Count, const char* One, const char* Many);
