// Properties over random images and settings: what is written reads back to
// the same image, a file equals itself, and the CRC ignores how the records
// are cut and ordered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "CRC32.h"
#include "CompareSRecFiles.h"
#include "Errors.h"
#include "FlashImage.h"
#include "TestSupport.h"

namespace {

class PropertyTest : public SettingsTest {
protected:
  std::mt19937 Random{20261220};

  std::uint32_t Below(std::uint32_t Bound) { return static_cast<std::uint32_t>(Random() % Bound); }

  // Random runs of data and of erased bytes.
  void FillRandom(FlashImage& Image)
  {
    for (std::size_t I = 0; I < Image.Size();) {
      const std::size_t Run = std::min<std::size_t>(Below(600) + 1, Image.Size() - I);
      const bool Data = Below(2) == 0;
      for (std::size_t J = 0; J < Run; ++J)
        Image.Data()[I + J] = Data ? static_cast<std::uint8_t>(Random()) : ErasedState;
      I += Run;
    }
  }

  std::string Written(const FlashImage& Image)
  {
    SRecOutFile = TempStream();
    EXPECT_EQ(EmitImage(Image, nullptr), ErrNone);
    std::string Text = ContentsOf(SRecOutFile);
    std::fclose(SRecOutFile);
    SRecOutFile = nullptr;
    return Text;
  }

  unsigned LoadText(FlashImage& Image, const std::string& Text, SRecReader Reader)
  {
    std::FILE* In = StreamOf(Text);
    EXPECT_EQ(AllocImage(Image), ErrNone);
    unsigned Result = LoadImage(Image, In, Reader, false);
    std::fclose(In);
    return Result;
  }

  // An image of the map, of random runs of data and erased bytes.
  void MakeRandomImage(FlashImage& Image)
  {
    ASSERT_EQ(AllocImage(Image), ErrNone);
    FillRandom(Image);
  }

  // A map of random place and size, the fill equal to the erased value.
  void RandomMap(bool Banked)
  {
    const std::uint32_t Size = 1 + Below(0x6000);
    if (Banked) {
      MapStartAddr = Below(0x400000 - Size);
    } else {
      const std::uint32_t Starts[] = {0, 0xFFF0, 0xFFFFF0, 0xFFFFFFFFu - Size + 1, Below(0x7FFFFFFF)};
      MapStartAddr = Starts[Below(5)];
    }
    MapEndAddr = MapStartAddr + Size - 1;
    ApplyAddressRule();
    SRecBlockSize = static_cast<std::uint8_t>(8 + Below(244));
    ErasedState = static_cast<std::uint8_t>(Below(2) ? 0xFF : Random());
    MapFillByte = ErasedState;
    ForceS2 = static_cast<std::uint8_t>(Below(2));
    OutputBanked = Banked;
  }
};

TEST_F(PropertyTest, LinearOutputReadsBackToTheImage)
{
  for (int Round = 0; Round < 200; ++Round) {
    SetUp();
    RandomMap(false);
    FlashImage Original;
    ASSERT_NO_FATAL_FAILURE(MakeRandomImage(Original));
    FlashImage Back;
    ASSERT_EQ(LoadText(Back, Written(Original), ConvertLinearSRec), ErrNone) << Round;
    ASSERT_EQ(std::memcmp(Back.Data(), Original.Data(), Original.Size()), 0)
        << "round " << Round << " map at " << std::hex << MapStartAddr << " block " << std::dec
        << int{SRecBlockSize};
  }
}

TEST_F(PropertyTest, BankedOutputReadsBackUnderItsPages)
{
  for (int Round = 0; Round < 200; ++Round) {
    SetUp();
    RandomMap(true);
    // Pages that cover the map, so that the banked reader accepts every record.
    PPAGEBase = MapStartAddr >> 14;
    NumBanks = (MapEndAddr >> 14) - PPAGEBase + 1;
    FlashImage Original;
    ASSERT_NO_FATAL_FAILURE(MakeRandomImage(Original));
    FlashImage Back;
    ASSERT_EQ(LoadText(Back, Written(Original), ConvertBankedSRec), ErrNone) << Round;
    ASSERT_EQ(std::memcmp(Back.Data(), Original.Data(), Original.Size()), 0) << "round " << Round;
  }
}

TEST_F(PropertyTest, AFileComparedWithItselfIsEqual)
{
  const std::filesystem::path Path = UniqueTempPath("tovamar-property-self");
  for (int Round = 0; Round < 20; ++Round) {
    SetUp();
    RandomMap(false);
    FlashImage Original;
    ASSERT_NO_FATAL_FAILURE(MakeRandomImage(Original));
    {
      std::FILE* F = std::fopen(Path.string().c_str(), "wb");
      ASSERT_NE(F, nullptr) << Path;
      const std::string Text = Written(Original);
      std::fwrite(Text.data(), 1, Text.size(), F);
      std::fclose(F);
    }
    const std::string Name = Path.string();
    InFileNameP = Name.c_str();
    InFileName2P = Name.c_str();
    InputBanked = 0;
    CompareLinear = 1;
    EXPECT_EQ(CompareSRecFiles(), ErrFilesEqual) << Round;
    TearDown();
  }
  std::filesystem::remove(Path);
}

TEST_F(PropertyTest, CRCIgnoresHowRecordsAreCutAndOrdered)
{
  for (int Round = 0; Round < 50; ++Round) {
    SetUp();
    MapStartAddr = Below(0x10000);
    MapEndAddr = MapStartAddr + Below(0x3000);
    ApplyAddressRule();
    FlashImage Original;
    ASSERT_NO_FATAL_FAILURE(MakeRandomImage(Original));

    // Records of random length covering the whole image, in random order.
    std::vector<std::string> Records;
    for (std::size_t Offset = 0; Offset < Original.Size();) {
      const std::size_t Length = std::min<std::size_t>(1 + Below(64), Original.Size() - Offset);
      const std::uint32_t Address = MapStartAddr + static_cast<std::uint32_t>(Offset);
      char Line[MaxRecordChars];
      ForceS2 = static_cast<std::uint8_t>(Below(2));
      Records.emplace_back(Line, FormatSRec(Line, Address, static_cast<std::uint8_t>(Length),
                                            Original.Data() + Offset));
      Offset += Length;
    }
    std::shuffle(Records.begin(), Records.end(), Random);
    std::string Text;
    for (const std::string& Record : Records)
      Text += Record;
    FlashImage Loaded;
    ASSERT_EQ(LoadText(Loaded, Text, ConvertLinearSRec), ErrNone);
    EXPECT_EQ(UpdateCRC32(0xFFFFFFFFu, Loaded.Data(), Loaded.Size()),
              UpdateCRC32(0xFFFFFFFFu, Original.Data(), Original.Size()))
        << Round;
  }
}

}  // namespace
