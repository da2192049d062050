// A CRC or sum over a range of the image, fill bytes included: the bytes
// of written chunks one by one, the runs of fill between them at once, so
// that a range of 4 GiB with a few records is worked in milliseconds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/SumMethods.h"
#include "image/ImageStore.h"

// The value of Method over image offsets First to Last (both included).
std::uint32_t ImageSum(const ImageStore& Image, const SumMethod& Method, std::size_t First, std::size_t Last);
