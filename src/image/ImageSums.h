// A CRC or sum over a range of the image, fill bytes included: the bytes
// of written chunks one by one, the runs of fill between them at once, so
// that a range of 4 GiB with a few records is worked in milliseconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "codec/SumMethods.h"
#include "image/ImageStore.h"

// One -sum: the value of Method over the image addresses Start-End, placed
// at At (most significant byte first, unless LittleEndian).
struct SumOption {
  SumMethod Method;
  bool LittleEndian;
  std::string Shown;  // the method word in upper case, as the console line shows it
  std::uint32_t Start;
  std::uint32_t End;
  std::uint32_t At;
};

// Ranges with this many written chunks (4 MiB) or more are worked on
// several threads.
extern const std::size_t ParallelSumChunks;

// The value of Method over image offsets First to Last (both included), on
// up to Threads threads when the range holds ParallelSumChunks written
// chunks or more.
std::uint32_t ImageSum(const ImageStore& Image, const SumMethod& Method, std::size_t First, std::size_t Last,
                       unsigned Threads = 1);
