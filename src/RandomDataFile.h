// The -rf operation: an S-record file of pseudo-random data for the map.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Globals.h"

#include "platform/LocalClock.h"

// Milliseconds since 1 January 1970 local time, modulo 2^32, counting every
// fourth year from 1972 as a leap year.
std::uint32_t ClockSeed(const LocalTime& Time);

// 32-bit linear congruential generator; each draw gives 0..32767.
class RandomGenerator {
public:
  explicit RandomGenerator(std::uint32_t Seed) : State(Seed) {}
  std::uint32_t Draw()
  {
    State = State * 1103515245u + 12345u;
    return (State >> 16) & 0x7FFFu;
  }
  // Fills Bytes bytes with the low 8 bits of successive draws.
  void Fill(std::uint8_t* Data, std::size_t Bytes);

private:
  std::uint32_t State;
};

[[nodiscard]] unsigned GenRandomDataFile(const Settings& Run);
