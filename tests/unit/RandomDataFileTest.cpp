/*
 * Pins the generator's draws for two seeds, the bytes it fills a buffer with and the seed worked
 * from a clock time.
 */
#include <gtest/gtest.h>

#include <vector>

#include "RandomDataFile.h"

namespace {

TEST(RandomGenerator, DrawsTheLinearCongruentialSequence)
{
  RandomGenerator One(1);
  for (std::uint32_t Want : {16838u, 5758u, 10113u, 17515u, 31051u})
    EXPECT_EQ(One.Draw(), Want);
  // From state 0 the step gives 0 * 1103515245 + 12345 = 12345, whose bits 16 to 30 are 0.
  RandomGenerator Zero(0);
  for (std::uint32_t Want : {0u, 21468u, 9988u})
    EXPECT_EQ(Zero.Draw(), Want);
}

TEST(RandomGenerator, FillsWithTheLowByteOfEachDraw)
{
  // The first draw, 16838, is $41C6, so the first byte is $C6.
  RandomGenerator One(1);
  std::vector<std::uint8_t> Bytes(5);
  One.Fill(Bytes.data(), Bytes.size());
  EXPECT_EQ(Bytes, (std::vector<std::uint8_t>{0xC6, 0x7E, 0x81, 0x6B, 0x4B}));
}

struct ClockCase {
  LocalTime Time;
  std::uint32_t Seed;
};

TEST(ClockSeed, CountsMillisecondsModulo2To32)
{
  // 1 March 1972 is day 790: 790 * 86400000 = 68256000000, or 3831490560 modulo 2^32.
  const ClockCase Cases[] = {
      {{1970, 1, 1, 0, 0, 1, 500}, 1500u},
      {{2024, 2, 29, 23, 59, 59, 999}, 4149183487u},
      {{2024, 3, 1, 0, 0, 0, 0}, 4149183488u},
      {{1970, 1, 2, 0, 0, 0, 0}, 86400000u},
      {{1972, 3, 1, 0, 0, 0, 0}, static_cast<std::uint32_t>((365ull * 2 + 31 + 28 + 1) * 86400000ull)},
  };
  for (const ClockCase& Case : Cases)
    EXPECT_EQ(ClockSeed(Case.Time), Case.Seed) << Case.Time.Year << '-' << Case.Time.Month << '-' << Case.Time.Day;
}

}  // namespace
