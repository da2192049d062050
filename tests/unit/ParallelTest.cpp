// Work spread over threads gives exactly what one thread gives: a file read
// in pieces loads the same image and fails with the same code and echo, an
// image written in pieces is the same text (in order through the stream or
// in place at each part's place in the file), and the CRC worked in parts is
// the same value. The thread counts are forced, and the inputs and images
// are large enough to take the threaded paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "CRC32.h"
#include "Errors.h"
#include "SRecReformat.h"
#include "TestSupport.h"
#include "Utils.h"
#include "codec/TokenScanner.h"
#include "image/ImageInfo.h"
#include "load/ParallelLoad.h"
#include "messages/Diagnostics.h"
#include "operations/RunRules.h"
#include "output/ImageEmission.h"
#include "platform/FileSpace.h"
#include "platform/InputText.h"
#include "platform/SlabMemory.h"
#include "platform/Workers.h"

namespace {

const unsigned ThreadCounts[] = {1, 2, 3, 8};

// What loading a text met: its code, the tokens it echoed (standard
// output), the warnings after the file and the reason of a refusal
// (standard error), the bytes of the image, and its page map.
struct Loaded {
  unsigned Result;
  std::string Printed;
  std::string Told;
  std::vector<std::uint8_t> Bytes;
  std::string Info;
  bool InPieces;  // the first reading of the pieces was the load
};

class ParallelTest : public SettingsTest {
protected:
  std::mt19937 Random{1220};

  std::uint32_t Below(std::uint32_t Bound) { return static_cast<std::uint32_t>(Random() % Bound); }

  // Text loaded token by token from a stream (Pieces 0), or in Pieces
  // pieces, then checked as a whole file, as LoadImage does.
  Loaded LoadWith(const std::string& Text, unsigned Pieces, Addressing How = Addressing::Linear)
  {
    ImageStore Image;
    EXPECT_EQ(NewImage(Image, Run), ErrNone);
    const LoadRules Rules = LoadRulesOf(Run, How, true);
    FileReport Report;
    ImageFiles Files;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    unsigned Result;
    if (Pieces == 0) {
      std::FILE* In = StreamOf(Text);
      TokenScanner Scanner(In);
      Result = LoadTokens(Image, Scanner, Rules, Report, Files);
      std::fclose(In);
    } else {
      Result = LoadSource(Image, TextSource(Text), Rules, Pieces, Report, Files);
    }
    if (Result == ErrNone)
      Result = FinishFile(Rules, Report);
    if (Result != ErrNone)
      TellReason(Result);
    Loaded Out{Result, testing::internal::GetCapturedStdout(), "", {}, "", Files.Count() != 0 && Files[0].InPieces};
    Out.Told = testing::internal::GetCapturedStderr();
    ClearReason();
    if (Result == ErrNone) {
      Out.Bytes = BytesOf(Image);
      Out.Info = ImageInfoText(Image, InfoRules{Run.MapStartAddr, Run.MapEndAddr, How == Addressing::Banked,
                                                BankRulesOf(Run), Report.PlacedRecords});
    }
    return Out;
  }

  void ExpectSameLoads(const std::string& Text, const std::string& What, Addressing How = Addressing::Linear)
  {
    const Loaded Alone = LoadWith(Text, 0, How);
    for (unsigned Pieces : {1u, 2u, 3u, 5u, 8u}) {
      const Loaded Split = LoadWith(Text, Pieces, How);
      EXPECT_EQ(Split.Result, Alone.Result) << What << ", " << Pieces << " pieces";
      EXPECT_EQ(Split.Printed, Alone.Printed) << What << ", " << Pieces << " pieces";
      EXPECT_EQ(Split.Told, Alone.Told) << What << ", " << Pieces << " pieces";
      EXPECT_TRUE(Split.Bytes == Alone.Bytes) << What << ", " << Pieces << " pieces";
      EXPECT_EQ(Split.Info, Alone.Info) << What << ", " << Pieces << " pieces";
    }
  }

  std::vector<std::uint8_t> RandomData(std::size_t Length)
  {
    std::vector<std::uint8_t> Data(Length);
    for (auto& Byte : Data)
      Byte = static_cast<std::uint8_t>(Random());
    return Data;
  }

  std::string Record(std::uint32_t Address, const std::vector<std::uint8_t>& Data)
  {
    char Line[MaxRecordChars];
    return std::string(
        Line, FormatLinearSRec(Line, Address, static_cast<std::uint8_t>(Data.size()), Data.data(), Run.ForceS2 != 0));
  }

  // A record line with random data at a random place of the map; now and
  // then at a chunk boundary, or again over a place already written.
  std::string RandomRecord(std::vector<std::uint32_t>& Used)
  {
    const std::size_t Length = 1 + Below(40);
    std::uint32_t Offset = Below(Run.MapSize - static_cast<std::uint32_t>(Length));
    if (Below(5) == 0)
      Offset = static_cast<std::uint32_t>(ImageStore::ChunkBytes * (1 + Below(3))) -
               Below(static_cast<std::uint32_t>(Length));
    else if (!Used.empty() && Below(3) == 0)
      Offset = Used[Below(static_cast<std::uint32_t>(Used.size()))];
    Used.push_back(Offset);
    Run.ForceS2 = static_cast<std::uint8_t>(Below(2));
    return Record(Run.MapStartAddr + Offset, RandomData(Length));
  }

  // A banked S2 record of random data somewhere in the default map.
  std::string BankedRecord()
  {
    const std::size_t Length = 1 + Below(40);
    const std::vector<std::uint8_t> Data = RandomData(Length);
    char Line[MaxRecordChars];
    const std::uint32_t Linear = Below(Run.MapSize - static_cast<std::uint32_t>(Length));
    // A record stays within its page's window.
    const std::uint32_t Start =
        std::min<std::uint32_t>(Linear, (Linear | 0x3FFF) + 1 - static_cast<std::uint32_t>(Length));
    return std::string(Line, FormatBankedSRec(Line, Start, static_cast<std::uint8_t>(Length), Data.data()));
  }

  // Records of Size bytes covering the map in address order, each on its line.
  std::vector<std::string> SortedRecords(std::size_t Size)
  {
    std::vector<std::string> Lines;
    for (std::uint32_t Offset = 0; Offset + Size <= Run.MapSize; Offset += static_cast<std::uint32_t>(Size))
      Lines.push_back(Record(Run.MapStartAddr + Offset, RandomData(Size)));
    return Lines;
  }

  static std::string Joined(const std::vector<std::string>& Lines)
  {
    return std::accumulate(Lines.begin(), Lines.end(), std::string());
  }

  void UseMapOf(std::uint32_t Start, std::uint32_t Size) { UseMap(Run, Start, Start + Size - 1); }

  // An image of the current map: some chunks written through, some with a
  // few bytes, some not at all.
  void FillRandomly(ImageStore& Image)
  {
    ASSERT_EQ(NewImage(Image, Run), ErrNone);
    for (std::size_t Index = 0; Index < Image.ChunkCount(); ++Index) {
      const unsigned Kind = Below(4);
      if (Kind == 0)
        continue;
      const std::size_t Base = Index << ImageStore::ChunkShift;
      if (Kind == 1) {
        const auto Byte = static_cast<std::uint8_t>(Random());
        ASSERT_TRUE(Image.Write(Base + Below(static_cast<std::uint32_t>(Image.ChunkSize(Index))), &Byte, 1));
      } else {
        const std::vector<std::uint8_t> Data = RandomData(Image.ChunkSize(Index));
        ASSERT_TRUE(Image.Write(Base, Data.data(), Data.size()));
      }
    }
  }
};

// One Intel HEX record line.
std::string HexLine(std::uint8_t Type, std::uint16_t Offset, const std::vector<std::uint8_t>& Data)
{
  std::vector<std::uint8_t> Bytes{static_cast<std::uint8_t>(Data.size()), static_cast<std::uint8_t>(Offset >> 8),
                                  static_cast<std::uint8_t>(Offset), Type};
  Bytes.insert(Bytes.end(), Data.begin(), Data.end());
  unsigned Sum = 0;
  for (std::uint8_t Byte : Bytes)
    Sum += Byte;
  Bytes.push_back(static_cast<std::uint8_t>(0x100u - (Sum & 0xFFu)));
  static const char Digits[] = "0123456789ABCDEF";
  std::string Line = ":";
  for (std::uint8_t Byte : Bytes) {
    Line += Digits[Byte >> 4];
    Line += Digits[Byte & 15];
  }
  return Line + "\r\n";
}

// Intel HEX in pieces: each piece starts with the base that the 02 and 04
// records before it set. Records in a jumble, some wrapping under an 02
// base, some over others; and a file in order, which the pieces load on
// their first reading.
TEST_F(ParallelTest, IntelHexPiecesLoadWhatOneThreadLoads)
{
  for (int Round = 0; Round < 40; ++Round) {
    SetUp();
    UseMapOf(0, 5 * 0x10000);
    std::string Text;
    const int Records = 1 + static_cast<int>(Below(400));
    for (int R = 0; R < Records; ++R) {
      const std::uint32_t Kind = Below(12);
      const std::uint32_t Value = Kind == 0 ? Below(4) : Below(0x3000);
      if (Kind <= 1)
        Text +=
            HexLine(Kind == 0 ? 4 : 2, 0, {static_cast<std::uint8_t>(Value >> 8), static_cast<std::uint8_t>(Value)});
      else
        Text += HexLine(0, static_cast<std::uint16_t>(Below(0x10000)), RandomData(1 + Below(32)));
    }
    ExpectSameLoads(Text, "round " + std::to_string(Round));
  }
  std::string InOrder;
  for (std::uint32_t Address = 0; Address < 4 * 0x10000; Address += 32) {
    if ((Address & 0xFFFF) == 0)
      InOrder += HexLine(4, 0, {0, static_cast<std::uint8_t>(Address >> 16)});
    InOrder += HexLine(0, static_cast<std::uint16_t>(Address), RandomData(32));
  }
  ExpectSameLoads(InOrder, "in order");
  for (unsigned Pieces : {2u, 5u, 8u})
    EXPECT_TRUE(LoadWith(InOrder, Pieces).InPieces) << Pieces << " pieces";
}

TEST_F(ParallelTest, PiecesLoadWhatOneThreadLoads)
{
  for (int Round = 0; Round < 60; ++Round) {
    SetUp();
    UseMapOf(Below(2) ? 0 : 0x10000000, 4 * 0x10000);
    Run.MapFillByte = static_cast<std::uint8_t>(Random());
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

// The inputs that share the most chunks between pieces: every chunk is made
// again from the stretches of several pieces, some of them split between
// the threads of the second reading.
TEST_F(ParallelTest, InputsThatShareChunksLoadWhatOneThreadLoads)
{
  UseMapOf(0, 0x100000);
  std::vector<std::string> Sorted = SortedRecords(32);
  std::vector<std::string> Shuffled = Sorted;
  std::shuffle(Shuffled.begin(), Shuffled.end(), Random);
  ExpectSameLoads(Joined(Shuffled), "shuffled records");
  ExpectSameLoads(Joined(Sorted) + Joined(SortedRecords(32)), "two sorted files, one after the other");

  // A later piece writes a byte of an earlier piece's region with another
  // value, then with its own again: the image is as before, but the file
  // changed a byte, which is told of.
  const std::uint8_t Original = LoadWith(Joined(Sorted), 0).Bytes[0x500];
  const std::uint8_t Other = Original == 0xA5 ? 0x5A : 0xA5;
  ExpectSameLoads(Joined(Sorted) + Record(0x500, {Other}) + Record(0x500, {Original}), "a byte changed and restored");

  // The same few chunks written again and again, each round other data.
  std::string Again;
  for (int Round = 0; Round < 200; ++Round)
    for (std::uint32_t Offset = 0; Offset < 0x2000; Offset += 64)
      Again += Record(0x3000 + Offset, RandomData(64));
  ExpectSameLoads(Again, "the same chunks again and again");

  // One-byte S3 records scattered over a large map, some on the same place.
  UseMapOf(0x10000000, 0x4000000);
  std::string Scattered;
  for (int R = 0; R < 20000; ++R)
    Scattered += Record(0x10000000 + (R % 7 == 0 ? 0x123456 : Below(0x4000000)), RandomData(1));
  ExpectSameLoads(Scattered, "one-byte records scattered");
}

TEST_F(ParallelTest, TheFirstRefusalInFileOrderIsTheOneReported)
{
  UseMapOf(0, 0x30000);
  std::vector<std::uint32_t> Used;
  std::vector<std::string> Lines;
  for (int R = 0; R < 200; ++R)
    Lines.push_back(RandomRecord(Used));
  // Refusals of each kind, at the start, in the middle, at the end, and two
  // in different pieces.
  const std::string OutsideMap = "S30900040000AABBCCDDA5";  // beyond the map: 9, echoed
  const std::string Short = "S1081000AABB";                 // shorter than its count: 30
  for (const std::vector<std::size_t>& Places :
       std::vector<std::vector<std::size_t>>{{0}, {100}, {199}, {37, 160}, {160, 37}}) {
    for (const std::string& Bad : {OutsideMap, Short}) {
      std::vector<std::string> With = Lines;
      for (std::size_t P : Places)
        With[P] = P == Places.front() ? Bad : (Bad == Short ? OutsideMap : Short);
      ExpectSameLoads(Joined(With), Bad + " at " + std::to_string(Places.front()));
    }
  }
}

TEST_F(ParallelTest, BankedRefusalsAndStrictChecksAcrossPieces)
{
  // Banked: a record below $4000 is refused with 23 wherever it stands.
  std::string Banked;
  for (int R = 0; R < 150; ++R)
    Banked += BankedRecord();
  ExpectSameLoads(Banked + "S1053FFF112289\r\n" + Banked, "banked refusal", Addressing::Banked);
  ExpectSameLoads(Banked, "banked file", Addressing::Banked);

  Run.StrictOpt = 1;
  ExpectSameLoads(Banked + "S9030000FC\r\n", "strict, ended", Addressing::Banked);
  ExpectSameLoads(Banked, "strict, no termination", Addressing::Banked);
  ExpectSameLoads("S9030000FC\r\n" + Banked, "strict, the termination first", Addressing::Banked);
  ExpectSameLoads("S00600004844521B\r\n" + std::string(5000, ' ') + "S9030000FC", "strict, no data",
                  Addressing::Banked);
  ExpectSameLoads(Banked + "S1059000112238\r\n" + Banked + "S9030000FC\r\n", "strict, a bad checksum",
                  Addressing::Banked);
  ExpectSameLoads("", "strict, empty", Addressing::Banked);
}

TEST_F(ParallelTest, TwoNamesOfOneByteAndTheDefaultPageAcrossPieces)
{
  // The default map (pages 0-7) puts $4000-$7FFF on page 6, where the S2
  // records of page 6 go too: the later name given another value is
  // refused, the same value passes with the default page's warning.
  std::string Banked;
  for (int R = 0; R < 150; ++R)
    Banked += BankedRecord();
  const std::string Paged = "S205068000AACA\r\n";
  ExpectSameLoads(Paged + Banked + "S1054000BB22DD\r\n" + Banked, "two names, another value", Addressing::Banked);
  ExpectSameLoads(Banked + "S1054000BB22DD\r\n" + Banked + "S205068000AACA\r\n", "two names, page last",
                  Addressing::Banked);
  const Loaded Refused = LoadWith(Paged + Banked + "S1054000BB22DD\r\n", 3, Addressing::Banked);
  EXPECT_EQ(Refused.Result, ErrOverwrite);
  EXPECT_NE(Refused.Told.find("as $4000 with another value than line 1 as $06:8000"), std::string::npos)
      << Refused.Told;
  const std::string Same = "S205068000BBB9\r\n" + Banked + "S1054000BB22DD\r\n";
  ExpectSameLoads(Same, "two names, the same value", Addressing::Banked);
  EXPECT_NE(LoadWith(Same, 3, Addressing::Banked).Told.find("at $4000-$7FFF placed on page $06"), std::string::npos);
  Run.StrictOpt = 1;
  ExpectSameLoads(Paged + Banked + "S1054000BB22DD\r\n" + Banked, "two names under -strict", Addressing::Banked);
}

TEST_F(ParallelTest, CutRecordsAndWindowPagesAcrossPieces)
{
  // S1 records in the processor's 64 KB, many of them across the ends of
  // quarters, with $1000-$2FFF on page 3 and $8000-$9FFF on page 5.
  Run.PageWindows = {{0x1000, 0x2FFF, 3}, {0x8000, 0x9FFF, 5}};
  std::string Text;
  for (int R = 0; R < 3000; ++R) {
    const std::vector<std::uint8_t> Data = RandomData(1 + Below(40));
    const std::uint32_t Length = static_cast<std::uint32_t>(Data.size());
    std::uint32_t A = 0x4000 + Below(0xC000 - Length);
    if (Below(3) == 0)
      A = ((2 + Below(2)) << 14) - Below(Length);
    else if (Below(5) == 0)
      A = 0x1000 + Below(0x2000 - Length);
    char Line[MaxRecordChars];
    Text += std::string(Line, FormatLinearSRec(Line, A, static_cast<std::uint8_t>(Length), Data.data(), false));
  }
  ExpectSameLoads(Text, "cut records", Addressing::Banked);
  // A record whose first piece ($3FFF) is on no page: refused, or with
  // -crop its piece at $4000 kept.
  const std::string Refused = Text + "S1053FFF112289\r\n" + Text;
  ExpectSameLoads(Refused, "a piece on no page", Addressing::Banked);
  Run.CropOpt = 1;
  ExpectSameLoads(Refused, "a piece on no page, cropped", Addressing::Banked);
  EXPECT_EQ(LoadWith(Refused, 0, Addressing::Banked).Bytes[0x18000], 0x22);
}

TEST_F(ParallelTest, PiecesWriteWhatOneThreadWrites)
{
  for (int Round = 0; Round < 12; ++Round) {
    SetUp();
    // Intel HEX in the last rounds, where a piece may begin in the 64 KiB its predecessor ended in.
    if (Round >= 8)
      Run.OutputFormatOpt = static_cast<std::uint8_t>(OutputFormat::IntelHex);
    // Large enough for the threaded path: at least 16 pieces of 64 to 256 KiB.
    UseMapOf(Round % 2 ? 0 : 0x00F00000, 0x500000 + 0x10000 * Below(16) - Below(100));
    Run.SRecBlockSize = static_cast<std::uint8_t>(8 + Below(244));
    Run.ErasedState = static_cast<std::uint8_t>(Below(2) ? 0xFF : 0x00);
    Run.MapFillByte = Below(3) == 0 ? static_cast<std::uint8_t>(~Run.ErasedState) : Run.ErasedState;
    Run.OutputBanked = static_cast<std::uint8_t>(Round % 4 == 1 && Round < 8);
    Run.OutputOffset = Round >= 8 ? Below(0x20000) : 0;
    const AddrHook Hook = !Run.OutputBanked && Below(2) ? RemapLinearPaged : nullptr;
    ImageStore Image;
    FillRandomly(Image);
    const EmitRules Rules = EmitRulesOf(Run, Hook);
    ASSERT_GE(PartBounds(Image, Rules).size() - 1, ParallelEmitParts) << "round " << Round;
    std::string First;
    for (unsigned Threads : ThreadCounts) {
      // In order through the stream, then written in place at its places.
      std::FILE* Ordered = TempStream();
      ASSERT_EQ(WriteImage(Image, Rules, Ordered, Threads).Error, ErrNone);
      const std::string Text = ContentsOf(Ordered);
      std::fclose(Ordered);
      if (Threads == 1)
        First = Text;
      else
        ASSERT_TRUE(Text == First) << "round " << Round << ", " << Threads << " threads";
      if (!PlacedWritesWork())
        continue;
      std::FILE* Placed = TempStream();
      // Whatever the stream holds before the records stays in front of them.
      std::fputs("S0030000FC\r\n", Placed);
      ASSERT_EQ(std::fflush(Placed), 0);
      const InPlaceResult InPlace = WriteImageInPlace(Image, Rules, fileno(Placed), 12, Threads);
      ASSERT_EQ(InPlace.Outcome, InPlaceOutcome::Written) << "round " << Round << ", " << Threads << " threads";
      const std::string PlacedText = ContentsOf(Placed);
      std::fclose(Placed);
      ASSERT_TRUE(PlacedText == "S0030000FC\r\n" + First)
          << "round " << Round << ", " << Threads << " threads, in place";
    }
  }
}

TEST_F(ParallelTest, TheCRCInPartsIsTheCRCOfTheBytes)
{
  for (int Round = 0; Round < 4; ++Round) {
    SetUp();
    UseMapOf(0, (std::uint32_t{12} << 20) - Below(5000));
    Run.MapFillByte = static_cast<std::uint8_t>(Random());
    ImageStore Image;
    FillRandomly(Image);
    std::size_t Written = 0;
    for (std::size_t Index = 0; Index < Image.ChunkCount(); ++Index)
      Written += Image.Chunk(Index) != nullptr;
    ASSERT_GE(Written, ParallelSumChunks);
    const std::vector<std::uint8_t> Plain = BytesOf(Image);
    const std::uint32_t Expected = DefinedCRC32(Plain.data(), Plain.size());
    for (unsigned Threads : ThreadCounts)
      EXPECT_EQ(ImageCRC32(Image, Threads), Expected) << "round " << Round << ", " << Threads << " threads";
    // Every family of -sum in parts: the same value as on one thread, over a
    // range that starts and ends inside chunks.
    const std::size_t First = 12345, Last = Plain.size() - 777;
    for (const char* Word : {"CRC-16/MODBUS", "CRC-32", "CRC-8/SAE-J1850", "SUM32", "XOR8", "NEG16"}) {
      SumMethod Method;
      bool LittleEndian = false;
      ASSERT_EQ(ParseSumMethod(Word, Method, LittleEndian), MethodWord::Known);
      const std::uint32_t One = ImageSum(Image, Method, First, Last, 1);
      for (unsigned Threads : ThreadCounts)
        EXPECT_EQ(ImageSum(Image, Method, First, Last, Threads), One) << Word << ", " << Threads << " threads";
    }
  }
}

TEST_F(ParallelTest, ThreadsFillingSlabsOfTheirOwnKeepEveryByte)
{
  // 40 MiB: past the slabs of small pages into those of large ones, each
  // chunk written by whichever thread takes it, in a shuffled order.
  UseMapOf(0, 40u << 20);
  ImageStore Image;
  ASSERT_EQ(NewImage(Image, Run), ErrNone);
  std::vector<std::size_t> Order(Image.ChunkCount());
  std::iota(Order.begin(), Order.end(), std::size_t{0});
  std::shuffle(Order.begin(), Order.end(), Random);
  auto ByteOf = [](std::size_t At) { return static_cast<std::uint8_t>(At * 2654435761u >> 13); };
  std::atomic<std::size_t> Next{0};
  std::atomic<bool> Refused{false};
  ASSERT_TRUE(RunWorkers(8, [&](unsigned) {
    std::vector<std::uint8_t> Chunk(ImageStore::ChunkBytes);
    for (std::size_t I; (I = Next.fetch_add(1)) < Order.size();) {
      const std::size_t Base = Order[I] << ImageStore::ChunkShift;
      for (std::size_t B = 0; B < Chunk.size(); ++B)
        Chunk[B] = ByteOf(Base + B);
      if (!Image.Write(Base, Chunk.data(), Chunk.size()))
        Refused = true;
    }
  }));
  ASSERT_FALSE(Refused.load());
  const std::vector<std::uint8_t> Bytes = BytesOf(Image);
  for (std::size_t At = 0; At < Bytes.size(); ++At)
    ASSERT_EQ(Bytes[At], ByteOf(At)) << "at " << At;
  // A slab of whole large pages starts on a large page, in large pages or not.
  for (const bool Large : {false, true}) {
    std::uint8_t* Slab = AllocateSlab(2 * LargePageBytes, Large);
    ASSERT_NE(Slab, nullptr);
    std::memset(Slab, 0xA5, 2 * LargePageBytes);
#ifdef __linux__
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(Slab) % LargePageBytes, 0u);
#endif
    FreeSlab(Slab, 2 * LargePageBytes);
  }
}

// A failed write ends the ordered work: nothing after it is used, and only
// the items already under way are made.
TEST(RunInOrderTest, AConsumerThatStopsEndsTheWork)
{
  constexpr std::size_t Items = 5000, StopAt = 10;
  constexpr unsigned Slots = 4;
  std::atomic<std::size_t> Made{0};
  std::size_t Used = 0;
  const bool Ran = RunInOrder(
      Items, Slots, [&](std::size_t, unsigned) { Made.fetch_add(1, std::memory_order_relaxed); },
      [&](std::size_t Item, unsigned) {
        ++Used;
        return Item != StopAt;
      });
  EXPECT_TRUE(Ran);
  EXPECT_EQ(Used, StopAt + 1);
  EXPECT_LE(Made.load(), StopAt + 1 + Slots);
  StopWorkers();
}

TEST(WorkerCountTest, TheSettingIsTakenWhenItIsAWholeNumberFrom1To64)
{
  struct Row {
    const char* Setting;
    unsigned Processors;
    unsigned Threads;
  };
  const Row Rows[] = {
      {nullptr, 4, 4}, {nullptr, 15, 8}, {nullptr, 0, 1},       {"1", 15, 1}, {"3", 2, 3},
      {"64", 2, 64},   {"65", 2, 2},     {"0", 4, 4},           {"", 4, 4},   {"-2", 4, 4},
      {"4x", 16, 8},   {" 4", 4, 4},     {"99999999999", 4, 4}, {"08", 2, 2},
  };
  for (const Row& R : Rows)
    EXPECT_EQ(ThreadsFor(R.Setting, R.Processors), R.Threads)
        << (R.Setting ? R.Setting : "(unset)") << " with " << R.Processors << " processors";
}

}  // namespace
