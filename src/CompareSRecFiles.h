// The -cl and -cb operation: two files compared as images of the map.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Globals.h"

class OutputBuffer;

// Writes the report line of one differing byte at address A, linear or,
// when Banked, as page:window.
void WriteDifferenceLine(OutputBuffer& Out, std::uint32_t A, std::uint8_t Byte1, std::uint8_t Byte2, bool Banked);

// ErrFilesDiffer when the images differ (the report written), ErrFilesEqual
// when they are equal
// (no report file created), or the code of what failed.
[[nodiscard]] unsigned CompareSRecFiles(const Settings& Run);
