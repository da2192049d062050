// Numbers as the program's messages write them.
#pragma once

#include <cstdint>
#include <string>

// "$" and upper-case hex digits without leading zeros: $0, $FC000.
std::string HexValue(std::uint64_t Value);
