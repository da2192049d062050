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
#include "TestSupport.h"
#include "Utils.h"
#include "operations/RunRules.h"

namespace {

class PropertyTest : public SettingsTest {
protected:
  std::mt19937 Random{20261220};

  std::uint32_t Below(std::uint32_t Bound) { return static_cast<std::uint32_t>(Random() % Bound); }

  // Random runs of data and of erased bytes, as many as the map has.
  std::vector<std::uint8_t> RandomBytes()
  {
    std::vector<std::uint8_t> Bytes(Run.MapSize);
    for (std::size_t I = 0; I < Bytes.size();) {
      const std::size_t Length = std::min<std::size_t>(Below(600) + 1, Bytes.size() - I);
      const bool Data = Below(2) == 0;
      for (std::size_t J = 0; J < Length; ++J)
        Bytes[I + J] = Data ? static_cast<std::uint8_t>(Random()) : Run.ErasedState;
      I += Length;
    }
    return Bytes;
  }

  std::string Written(const ImageStore& Image) { return Emitted(Image, Run); }

  unsigned LoadText(ImageStore& Image, const std::string& Text, Addressing How)
  {
    return LoadInto(Image, Run, Text, How, false).Code;
  }

  // An image of the map, of random runs of data and erased bytes.
  void MakeRandomImage(ImageStore& Image) { WriteAll(Image, Run, RandomBytes()); }

  // A map of random place and size, the fill equal to the erased value.
  void RandomMap(bool Banked)
  {
    const std::uint32_t Size = 1 + Below(0x6000);
    if (Banked) {
      Run.MapStartAddr = Below(0x400000 - Size);
    } else {
      const std::uint32_t Starts[] = {0, 0xFFF0, 0xFFFFF0, 0xFFFFFFFFu - Size + 1, Below(0x7FFFFFFF)};
      Run.MapStartAddr = Starts[Below(5)];
    }
    Run.MapEndAddr = Run.MapStartAddr + Size - 1;
    ApplyAddressRule(Run);
    Run.SRecBlockSize = static_cast<std::uint8_t>(8 + Below(244));
    Run.ErasedState = static_cast<std::uint8_t>(Below(2) ? 0xFF : Random());
    Run.MapFillByte = Run.ErasedState;
    Run.ForceS2 = static_cast<std::uint8_t>(Below(2));
    Run.OutputBanked = Banked;
  }
};

TEST_F(PropertyTest, LinearOutputReadsBackToTheImage)
{
  for (int Round = 0; Round < 200; ++Round) {
    SetUp();
    RandomMap(false);
    ImageStore Original;
    ASSERT_NO_FATAL_FAILURE(MakeRandomImage(Original));
    ImageStore Back;
    ASSERT_EQ(LoadText(Back, Written(Original), Addressing::Linear), ErrNone) << Round;
    ASSERT_EQ(BytesOf(Back), BytesOf(Original)) << "round " << Round << " map at " << std::hex << Run.MapStartAddr
                                                << " block " << std::dec << int{Run.SRecBlockSize};
  }
}

TEST_F(PropertyTest, BankedOutputReadsBackUnderItsPages)
{
  for (int Round = 0; Round < 200; ++Round) {
    SetUp();
    RandomMap(true);
    // Pages that cover the map, so that the banked reader accepts every record.
    Run.PPAGEBase = Run.MapStartAddr >> 14;
    Run.NumBanks = (Run.MapEndAddr >> 14) - Run.PPAGEBase + 1;
    ImageStore Original;
    ASSERT_NO_FATAL_FAILURE(MakeRandomImage(Original));
    ImageStore Back;
    ASSERT_EQ(LoadText(Back, Written(Original), Addressing::Banked), ErrNone) << Round;
    ASSERT_EQ(BytesOf(Back), BytesOf(Original)) << "round " << Round;
  }
}

TEST_F(PropertyTest, AFileComparedWithItselfIsEqual)
{
  const std::filesystem::path Path = UniqueTempPath("tovamar-property-self");
  for (int Round = 0; Round < 20; ++Round) {
    SetUp();
    RandomMap(false);
    ImageStore Original;
    ASSERT_NO_FATAL_FAILURE(MakeRandomImage(Original));
    {
      std::FILE* F = std::fopen(Path.string().c_str(), "wb");
      ASSERT_NE(F, nullptr) << Path;
      const std::string Text = Written(Original);
      std::fwrite(Text.data(), 1, Text.size(), F);
      std::fclose(F);
    }
    const std::string Name = Path.string();
    Run.InFileNameP = Name.c_str();
    Run.InFileName2P = Name.c_str();
    Run.InputBanked = 0;
    Run.CompareLinear = 1;
    EXPECT_EQ(CompareSRecFiles(Run), ErrFilesEqual) << Round;
    TearDown();
  }
  std::filesystem::remove(Path);
}

TEST_F(PropertyTest, CRCIgnoresHowRecordsAreCutAndOrdered)
{
  for (int Round = 0; Round < 50; ++Round) {
    SetUp();
    Run.MapStartAddr = Below(0x10000);
    Run.MapEndAddr = Run.MapStartAddr + Below(0x3000);
    ApplyAddressRule(Run);
    const std::vector<std::uint8_t> Original = RandomBytes();

    // Records of random length covering the whole image, in random order.
    std::vector<std::string> Records;
    for (std::size_t Offset = 0; Offset < Original.size();) {
      const std::size_t Length = std::min<std::size_t>(1 + Below(64), Original.size() - Offset);
      const std::uint32_t Address = Run.MapStartAddr + static_cast<std::uint32_t>(Offset);
      char Line[MaxRecordChars];
      Run.ForceS2 = static_cast<std::uint8_t>(Below(2));
      Records.emplace_back(Line, FormatLinearSRec(Line, Address, static_cast<std::uint8_t>(Length),
                                                  Original.data() + Offset, Run.ForceS2 != 0));
      Offset += Length;
    }
    std::shuffle(Records.begin(), Records.end(), Random);
    std::string Text;
    for (const std::string& Record : Records)
      Text += Record;
    ImageStore Loaded;
    ASSERT_EQ(LoadText(Loaded, Text, Addressing::Linear), ErrNone);
    EXPECT_EQ(ImageCRC32(Loaded), DefinedCRC32(Original.data(), Original.size())) << Round;
  }
}

}  // namespace

namespace {

// The image that stores only written chunks against a plain byte array of
// the whole map: the same bytes, the same output and the same CRC, for maps
// that chunks cut at their start and end (up to $FFFFFFFE), records across
// chunk boundaries and over each other, and fill bytes equal to the erased
// value or not.
class ChunkedImageTest : public PropertyTest {
protected:
  // What EmitImage writes, worked on the plain array block by block.
  std::string PlainEmission(const std::vector<std::uint8_t>& Plain)
  {
    std::string Text;
    char Line[MaxRecordChars];
    for (std::size_t Offset = 0; Offset < Plain.size(); Offset += Run.SRecBlockSize) {
      const std::size_t Bytes = std::min<std::size_t>(Run.SRecBlockSize, Plain.size() - Offset);
      const std::uint8_t* Block = Plain.data() + Offset;
      if (std::all_of(Block, Block + Bytes, [this](std::uint8_t B) { return B == Run.ErasedState; }))
        continue;
      const std::uint32_t Address = Run.MapStartAddr + static_cast<std::uint32_t>(Offset);
      const auto Count = static_cast<std::uint8_t>(Bytes);
      char* End = Run.OutputBanked ? FormatBankedSRec(Line, Address, Count, Block)
                                   : FormatLinearSRec(Line, Address, Count, Block, Run.ForceS2 != 0);
      Text.append(Line, End);
    }
    return Text + std::string(SRecTerminator);
  }
};

TEST_F(ChunkedImageTest, MatchesAPlainArrayOfTheMap)
{
  for (int Round = 0; Round < 150; ++Round) {
    SetUp();
    const std::uint32_t Size = 1 + Below(5 * 0x10000);
    const std::uint32_t Starts[] = {0, 0x8000, 0xFFFFFFFEu - Size + 1, 0xFFFFFFFFu - Size + 1, Below(0x7FFFFFFF)};
    Run.MapStartAddr = Starts[Below(5)];
    Run.MapEndAddr = Run.MapStartAddr + Size - 1;
    ApplyAddressRule(Run);
    Run.SRecBlockSize = static_cast<std::uint8_t>(8 + Below(244));
    Run.ErasedState = static_cast<std::uint8_t>(Below(2) ? 0xFF : Random());
    Run.MapFillByte = Below(2) ? Run.ErasedState : static_cast<std::uint8_t>(Random());
    Run.OutputBanked = static_cast<std::uint8_t>(Run.MapEndAddr <= 0x3FFFFF && Below(2));
    ImageStore Image;
    ASSERT_EQ(NewImage(Image, Run), ErrNone);
    std::vector<std::uint8_t> Plain(Run.MapSize, Run.MapFillByte);
    const int Records = static_cast<int>(Below(40));
    for (int R = 0; R < Records; ++R) {
      // Now and then a record that ends or starts at a chunk boundary.
      const std::size_t Length = std::min<std::size_t>(1 + Below(255), Plain.size());
      std::size_t Offset = Below(static_cast<std::uint32_t>(Plain.size() - Length + 1));
      if (Below(4) == 0 && Plain.size() > ImageStore::ChunkBytes + Length)
        Offset = ImageStore::ChunkBytes - Below(static_cast<std::uint32_t>(Length));
      std::vector<std::uint8_t> Data(Length);
      for (auto& Byte : Data)
        Byte = static_cast<std::uint8_t>(Random());
      ASSERT_TRUE(Image.Write(Offset, Data.data(), Length));
      std::copy(Data.begin(), Data.end(), Plain.begin() + static_cast<std::ptrdiff_t>(Offset));
    }
    ASSERT_EQ(BytesOf(Image), Plain) << "round " << Round;
    EXPECT_EQ(ImageCRC32(Image), DefinedCRC32(Plain.data(), Plain.size())) << "round " << Round;
    EXPECT_EQ(Written(Image), PlainEmission(Plain))
        << "round " << Round << " map at " << std::hex << Run.MapStartAddr << " size " << Run.MapSize;
  }
}

// Checked writes against a model that remembers, for every byte, its value
// and which file wrote it: the count and first place of bytes a file gives
// another value, the first byte that contradicts an earlier file, records
// that follow each other (one run per chunk) and ones that jump about.
TEST_F(ChunkedImageTest, CheckedWritesFindWhatWasWrittenBefore)
{
  for (int Round = 0; Round < 300; ++Round) {
    ImageStore Image;
    const std::size_t Size = 1 + Below(3 * ImageStore::ChunkBytes);
    ASSERT_TRUE(Image.Create(Size, 0xFF, false));
    std::vector<std::uint8_t> Value(Size, 0xFF);
    std::vector<int> Writer(Size, -1);  // the file that wrote each byte
    int File = 0;
    std::size_t Next = 0;  // where a record that follows the last one starts
    bool Ended = false;
    for (int R = 0; R < 60; ++R) {
      if (Below(20) == 0) {
        ASSERT_TRUE(Image.NextFile());
        ++File;
      }
      const std::size_t Length = 1 + Below(static_cast<std::uint32_t>(std::min<std::size_t>(255, Size)));
      std::size_t Offset =
          Below(3) != 0 && Next + Length <= Size ? Next : Below(static_cast<std::uint32_t>(Size - Length + 1));
      std::vector<std::uint8_t> Data(Length);
      for (auto& Byte : Data)
        Byte = static_cast<std::uint8_t>(Below(4) != 0 ? Value[Offset + (&Byte - Data.data())] ^ Below(2) : Random());
      std::size_t Changed = 0, FirstChanged = ImageStore::WriteCheck::None, Conflict = ImageStore::WriteCheck::None;
      for (std::size_t I = 0; I < Length && Conflict == ImageStore::WriteCheck::None; ++I) {
        const int By = Writer[Offset + I];
        if (By >= 0 && By < File && Value[Offset + I] != Data[I])
          Conflict = Offset + I;
        else if (By == File && Value[Offset + I] != Data[I] && Changed++ == 0)
          FirstChanged = Offset + I;
      }
      ImageStore::WriteCheck Check;
      ASSERT_TRUE(Image.WriteChecked(Offset, Data.data(), Length, Check));
      ASSERT_EQ(Check.Conflict, Conflict) << "round " << Round << " record " << R;
      Ended = Conflict != ImageStore::WriteCheck::None;
      if (Conflict != ImageStore::WriteCheck::None)
        break;  // a load ends there: what the image holds no longer matters
      ASSERT_EQ(Check.Changed, Changed) << "round " << Round << " record " << R;
      ASSERT_EQ(Check.FirstChanged, FirstChanged) << "round " << Round << " record " << R;
      for (std::size_t I = 0; I < Length; ++I) {
        Value[Offset + I] = Data[I];
        if (Writer[Offset + I] < 0)
          Writer[Offset + I] = File;
      }
      Next = Offset + Length;
    }
    if (Ended)
      continue;
    for (std::size_t I = 0; I < Size; ++I)
      ASSERT_EQ(Image.At(I), Value[I]) << "round " << Round << " byte " << I;
    // Forgetting the loading file leaves what earlier files wrote (which
    // it may have written again, with the same values), and the fill
    // where only it wrote.
    Image.ForgetFile();
    for (std::size_t I = 0; I < Size; ++I)
      ASSERT_EQ(Image.At(I), Writer[I] >= 0 && Writer[I] < File ? Value[I] : 0xFF)
          << "round " << Round << " byte " << I << " first written by file " << Writer[I];
  }
}

}  // namespace
