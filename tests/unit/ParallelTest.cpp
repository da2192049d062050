// Work spread over threads gives exactly what one thread gives: a file read
// in pieces loads the same image and fails with the same code and echo, and
// an image written in pieces is the same text. The thread counts are forced,
// so that small inputs are cut into several pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Errors.h"
#include "FlashImage.h"
#include "ParallelLoad.h"
#include "SRecReformat.h"
#include "TestSupport.h"
#include "Utils.h"

namespace {

struct Loaded {
  unsigned Result;
  std::string Printed;
  std::vector<std::uint8_t> Bytes;
};

class ParallelTest : public SettingsTest {
protected:
  std::mt19937 Random{1220};

  std::uint32_t Below(std::uint32_t Bound) { return static_cast<std::uint32_t>(Random() % Bound); }

  // Text loaded token by token from a stream, or in Pieces pieces.
  static Loaded LoadWith(const std::string& Text, unsigned Pieces, SRecReader Reader = ConvertLinearSRec)
  {
    FlashImage Image;
    EXPECT_EQ(AllocImage(Image), ErrNone);
    testing::internal::CaptureStdout();
    unsigned Result;
    if (Pieces == 0) {
      std::FILE* In = StreamOf(Text);
      Result = LoadImage(Image, In, Reader, true);
      std::fclose(In);
    } else {
      Result = LoadText(Image, Text, Reader, true, Pieces);
    }
    Loaded Out{Result, testing::internal::GetCapturedStdout(), {}};
    if (Result == ErrNone)
      Out.Bytes = BytesOf(Image);
    return Out;
  }

  static void ExpectSameLoads(const std::string& Text, const std::string& What,
                              SRecReader Reader = ConvertLinearSRec)
  {
    const Loaded Alone = LoadWith(Text, 0, Reader);
    for (unsigned Pieces : {1u, 2u, 3u, 5u, 8u}) {
      const Loaded Split = LoadWith(Text, Pieces, Reader);
      EXPECT_EQ(Split.Result, Alone.Result) << What << ", " << Pieces << " pieces";
      EXPECT_EQ(Split.Printed, Alone.Printed) << What << ", " << Pieces << " pieces";
      EXPECT_TRUE(Split.Bytes == Alone.Bytes) << What << ", " << Pieces << " pieces";
    }
  }

  // A record line with random data at a random place of the map; now and
  // then at a chunk boundary, or again over a place already written.
  std::string RandomRecord(std::vector<std::uint32_t>& Used)
  {
    const std::size_t Length = 1 + Below(40);
    std::uint32_t Offset = Below(MapSize - static_cast<std::uint32_t>(Length));
    if (Below(5) == 0)
      Offset = static_cast<std::uint32_t>(FlashImage::ChunkBytes * (1 + Below(3))) - Below(static_cast<std::uint32_t>(Length));
    else if (!Used.empty() && Below(3) == 0)
      Offset = Used[Below(static_cast<std::uint32_t>(Used.size()))];
    Used.push_back(Offset);
    std::vector<std::uint8_t> Data(Length);
    for (auto& Byte : Data)
      Byte = static_cast<std::uint8_t>(Random());
    char Line[MaxRecordChars];
    ForceS2 = static_cast<std::uint8_t>(Below(2));
    return std::string(Line, FormatSRec(Line, MapStartAddr + Offset, static_cast<std::uint8_t>(Length), Data.data()));
  }

  // A banked S2 record of random data somewhere in the default map.
  std::string BankedRecord()
  {
    const std::size_t Length = 1 + Below(40);
    std::vector<std::uint8_t> Data(Length);
    for (auto& Byte : Data)
      Byte = static_cast<std::uint8_t>(Random());
    char Line[MaxRecordChars];
    const std::uint32_t Linear = Below(MapSize - static_cast<std::uint32_t>(Length));
    // A record stays within its page's window.
    const std::uint32_t Start = std::min<std::uint32_t>(Linear, (Linear | 0x3FFF) + 1 - static_cast<std::uint32_t>(Length));
    return std::string(Line, FormatBankedSRec(Line, Start, static_cast<std::uint8_t>(Length), Data.data()));
  }

  void UseMap(std::uint32_t Start, std::uint32_t Size)
  {
    MapStartAddr = Start;
    MapEndAddr = Start + Size - 1;
    ApplyAddressRule();
  }
};

TEST_F(ParallelTest, PiecesLoadWhatOneThreadLoads)
{
  for (int Round = 0; Round < 60; ++Round) {
    SetUp();
    UseMap(Below(2) ? 0 : 0x10000000, 4 * 0x10000);
    MapFillByte = static_cast<std::uint8_t>(Random());
    std::vector<std::uint32_t> Used;
    std::string Text = Below(4) == 0 ? "\xEF\xBB\xBF" : "";
    const int Records = 1 + static_cast<int>(Below(300));
    for (int R = 0; R < Records; ++R) {
      // Records in a jumble: later ones over earlier ones, in other pieces.
      Text += RandomRecord(Used);
      Text += Below(3) == 0 ? "  \t" : "";
    }
    ExpectSameLoads(Text, "round " + std::to_string(Round));
  }
}

TEST_F(ParallelTest, TheFirstRefusalInFileOrderIsTheOneReported)
{
  UseMap(0, 0x30000);
  std::vector<std::uint32_t> Used;
  std::vector<std::string> Lines;
  for (int R = 0; R < 200; ++R)
    Lines.push_back(RandomRecord(Used));
  // Refusals of each kind, at the start, in the middle, at the end, and two
  // in different pieces.
  const std::string OutsideMap = "S30900040000AABBCCDDA5";   // beyond the map: 9, echoed
  const std::string Short = "S1081000AABB";                 // shorter than its count: 30
  for (const std::vector<std::size_t>& Places :
       std::vector<std::vector<std::size_t>>{{0}, {100}, {199}, {37, 160}, {160, 37}}) {
    for (const std::string& Bad : {OutsideMap, Short}) {
      std::vector<std::string> With = Lines;
      for (std::size_t P : Places)
        With[P] = P == Places.front() ? Bad : (Bad == Short ? OutsideMap : Short);
      std::string Text;
      for (const std::string& Line : With)
        Text += Line;
      ExpectSameLoads(Text, Bad + " at " + std::to_string(Places.front()));
    }
  }
}

TEST_F(ParallelTest, BankedRefusalsAndStrictChecksAcrossPieces)
{
  // Banked: a record below $4000 is refused with 23 wherever it stands.
  std::string Banked;
  for (int R = 0; R < 150; ++R)
    Banked += BankedRecord();
  ExpectSameLoads(Banked + "S1053FFF112289\r\n" + Banked, "banked refusal", ConvertBankedSRec);
  ExpectSameLoads(Banked, "banked file", ConvertBankedSRec);

  StrictOpt = 1;
  ExpectSameLoads(Banked + "S9030000FC\r\n", "strict, ended", ConvertBankedSRec);
  ExpectSameLoads(Banked, "strict, no termination", ConvertBankedSRec);
  ExpectSameLoads("S9030000FC\r\n" + Banked, "strict, the termination first", ConvertBankedSRec);
  ExpectSameLoads("S00600004844521B\r\n" + std::string(5000, ' ') + "S9030000FC", "strict, no data",
                  ConvertBankedSRec);
  ExpectSameLoads(Banked + "S1059000112238\r\n" + Banked + "S9030000FC\r\n", "strict, a bad checksum",
                  ConvertBankedSRec);
  ExpectSameLoads("", "strict, empty", ConvertBankedSRec);
}

TEST_F(ParallelTest, PiecesWriteWhatOneThreadWrites)
{
  for (int Round = 0; Round < 40; ++Round) {
    SetUp();
    UseMap(Below(2) ? 0 : 0x00FF0000, 0x10000 * (1 + Below(12)) - Below(100));
    SRecBlockSize = static_cast<std::uint8_t>(8 + Below(244));
    ErasedState = static_cast<std::uint8_t>(Below(2) ? 0xFF : 0x00);
    MapFillByte = Below(3) == 0 ? static_cast<std::uint8_t>(~ErasedState) : ErasedState;
    OutputBanked = static_cast<std::uint8_t>(Below(3) == 0);
    const AddrHook Hook = !OutputBanked && Below(2) ? LinearPagedRemap : nullptr;
    FlashImage Image;
    ASSERT_EQ(AllocImage(Image), ErrNone);
    // Some chunks written through, some with a few bytes, some not at all.
    for (std::size_t Index = 0; Index < Image.ChunkCount(); ++Index) {
      const unsigned Kind = Below(3);
      for (std::size_t I = 0; Kind != 0 && I < Image.ChunkSize(Index); I += Kind == 1 ? 1 : 997) {
        const auto Byte = static_cast<std::uint8_t>(Random());
        ASSERT_TRUE(Image.Write((Index << FlashImage::ChunkShift) + I, &Byte, 1));
      }
    }
    std::string Texts[2];
    for (unsigned Threads : {1u, 4u}) {
      SRecOutFile = TempStream();
      ASSERT_EQ(EmitImage(Image, Hook, Threads), ErrNone);
      Texts[Threads == 1 ? 0 : 1] = ContentsOf(SRecOutFile);
      std::fclose(SRecOutFile);
      SRecOutFile = nullptr;
    }
    ASSERT_EQ(Texts[1], Texts[0]) << "round " << Round;
  }
}

}  // namespace
