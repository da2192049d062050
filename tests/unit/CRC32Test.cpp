#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "CRC32.h"
#include "TestSupport.h"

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

std::uint32_t EngineCRC(const std::vector<std::uint8_t>& Data)
{
  SumRegister CRC(MapCrcMethod());
  CRC.Update(Data.data(), Data.size());
  return CRC.Value();
}

// The -crc line's method in the -sum engine is the CRC of the table: the
// catalogue's check value, the default map erased and zeroed, and random
// bytes of every length around the engine's eight-byte steps.
TEST(CRC32, TheEngineGivesTheCRCOfTheTable)
{
  EXPECT_EQ(EngineCRC({'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0xFC891918u);
  EXPECT_EQ(EngineCRC(std::vector<std::uint8_t>(0x20000, 0xFF)), 0x33C012A8u);
  EXPECT_EQ(EngineCRC(std::vector<std::uint8_t>(0x20000, 0x00)), 0xB3B3177Eu);
  std::mt19937 Random(7);
  for (std::size_t Length = 0; Length <= 40; ++Length) {
    std::vector<std::uint8_t> Data(Length);
    for (auto& Byte : Data)
      Byte = static_cast<std::uint8_t>(Random());
    EXPECT_EQ(EngineCRC(Data), DefinedCRC32(Data.data(), Data.size())) << Length;
  }
}

}  // namespace
