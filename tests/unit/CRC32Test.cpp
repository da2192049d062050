#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "CRC32.h"

namespace {

TEST(CRC32Tbl, HoldsTheEntriesOfThePolynomial)
{
  const std::pair<int, std::uint32_t> Entries[] = {
      {0, 0x00000000u}, {1, 0x04C11DB7u}, {2, 0x09823B6Eu}, {3, 0x0D4326D9u},   {4, 0x130476DCu},
      {5, 0x17C56B6Bu}, {6, 0x1A864DB2u}, {7, 0x1E475005u}, {128, 0x690CE0EEu}, {255, 0xB1F740B4u},
  };
  for (const auto& [Index, Value] : Entries)
    EXPECT_EQ(CRC32Tbl[static_cast<std::size_t>(Index)], Value) << Index;
}

std::uint32_t Finish(std::uint32_t CRC)
{
  return CRC ^ 0xFFFFFFFFu;
}

TEST(CRC32, KnownValues)
{
  const std::uint8_t Digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Finish(UpdateCRC32Bytewise(0xFFFFFFFFu, Digits, 9)), 0xFC891918u);
  EXPECT_EQ(Finish(UpdateCRC32(0xFFFFFFFFu, Digits, 9)), 0xFC891918u);
  const std::vector<std::uint8_t> Erased(0x20000, 0xFF), Zero(0x20000, 0x00);
  EXPECT_EQ(Finish(UpdateCRC32(0xFFFFFFFFu, Erased.data(), Erased.size())), 0x33C012A8u);
  EXPECT_EQ(Finish(UpdateCRC32(0xFFFFFFFFu, Zero.data(), Zero.size())), 0xB3B3177Eu);
}

TEST(CRC32, EightBytesAtATimeMatchesOneAtATime)
{
  std::mt19937 Random(7);
  std::vector<std::uint8_t> Data(1000);
  for (auto& Byte : Data)
    Byte = static_cast<std::uint8_t>(Random());
  for (std::size_t Length = 0; Length <= 40; ++Length)
    for (std::size_t Start : {0, 1, 3, 7}) {
      const std::uint32_t Seed = static_cast<std::uint32_t>(Random());
      EXPECT_EQ(UpdateCRC32(Seed, Data.data() + Start, Length), UpdateCRC32Bytewise(Seed, Data.data() + Start, Length))
          << Length << " from " << Start;
    }
  EXPECT_EQ(UpdateCRC32(0xFFFFFFFFu, Data.data(), Data.size()),
            UpdateCRC32Bytewise(0xFFFFFFFFu, Data.data(), Data.size()));
}

// A run of one value, and zero bytes, folded in at once give what the byte
// loop gives, for runs of every length class: none, a few bytes, around the
// slice and chunk sizes, and long ones.
TEST(CRC32, RunsFoldedInAtOnceMatchTheByteLoop)
{
  std::mt19937 Random(9);
  const std::size_t Lengths[] = {0,   1,    2,    3,     7,     8,     9,      31,      32,           255,
                                 256, 4095, 4096, 65535, 65536, 65537, 100000, 1 << 20, (1 << 20) + 5};
  for (std::size_t Length : Lengths)
    for (std::uint8_t Value : {0x00, 0xFF, 0x5A}) {
      const std::vector<std::uint8_t> Run(Length, Value);
      for (std::uint32_t Start : {0xFFFFFFFFu, 0u, static_cast<std::uint32_t>(Random())}) {
        const std::uint32_t Want = UpdateCRC32Bytewise(Start, Run.data(), Run.size());
        EXPECT_EQ(UpdateCRC32Run(Start, Value, Length), Want) << Length << " of " << int{Value};
        if (Value == 0) {
          EXPECT_EQ(ShiftCRC32(Start, Length), Want) << Length;
        }
      }
    }
}

// The register over A then B is A's carried over B's length, plus B's from 0.
TEST(CRC32, CombinesTheCRCsOfTwoPieces)
{
  std::mt19937 Random(10);
  std::vector<std::uint8_t> Data(70000);
  for (auto& Byte : Data)
    Byte = static_cast<std::uint8_t>(Random());
  for (std::size_t Cut : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, std::size_t{65536}, Data.size()}) {
    const std::uint32_t First = UpdateCRC32(0xFFFFFFFFu, Data.data(), Cut);
    const std::uint32_t Second = UpdateCRC32(0, Data.data() + Cut, Data.size() - Cut);
    EXPECT_EQ(ShiftCRC32(First, Data.size() - Cut) ^ Second, UpdateCRC32(0xFFFFFFFFu, Data.data(), Data.size())) << Cut;
  }
}

}  // namespace
