/*
 * Runs S-record text through loading and emission and checks the bytes, the codes and the printed
 * text at each end. Most tests set the map and options in Run, call Load to fill Image, then look
 * at single bytes or at the text Emit returns. Run therefore has to be set before Load, and again
 * before Emit where only the output changes. The rest check the token scanner on its own, the
 * round trip through banked output, and the address moves of the paged remap.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Errors.h"
#include "SRecReformat.h"
#include "TestSupport.h"
#include "codec/TokenScanner.h"
#include "messages/Diagnostics.h"
#include "operations/RunRules.h"

namespace {

class ImageTest : public SettingsTest {
protected:
  // Loads Text into a fresh image; returns the code, and keeps what the load printed.
  unsigned Load(const std::string& Text, Addressing How = Addressing::Linear, bool Echo = true)
  {
    // Each call replaces Printed, so a test has to look at the echo before it loads again.
    const LoadResult Result = LoadInto(Image, Run, Text, How, Echo);
    Printed = Result.Printed;
    return Result.Code;
  }

  std::string Emit(AddrHook Hook = nullptr) { return Emitted(Image, Run, Hook); }

  ImageStore Image;
  std::string Printed;
};

struct RangeCase {
  const char* Token;
  unsigned Result;
};

TEST_F(ImageTest, RangeTestIsExactAtBothEnds)
{
  // A record's count covers address, data and checksum: S105 leaves two data bytes, so at $1FFE
  // they fill $1FFE and $1FFF, the last of the map. S103 has no data, and such a record may also
  // stand one past the end, at $2000, but no further.
  const RangeCase Cases[] = {
      {"S1051FFE1122AE", ErrNone},                    // last byte at Run.MapEndAddr
      {"S1061FFE112233", ErrNotInMap},                // one byte longer
      {"S1051FFF1122AD", ErrNotInMap},                // one byte higher
      {"S1050FFF1122BD", ErrNotInMap},                // one byte below the start
      {"S1031000EC", ErrNone},                        // empty at the start
      {"S1032000DC", ErrNone},                        // empty at Run.MapEndAddr + 1
      {"S1032001DB", ErrNotInMap},                    // empty at Run.MapEndAddr + 2
      {"S1030FFFEC", ErrNotInMap},                    // empty below the start
      {"S30DFFFFFFF00102030405060708", ErrNotInMap},  // would end beyond $FFFFFFFF
  };
  for (const RangeCase& Case : Cases) {
    UseMap(Run, 0x1000, 0x1FFF);
    const std::string Token = Case.Token;
    EXPECT_EQ(Load(Token + "\n"), Case.Result) << Token;
    EXPECT_EQ(Printed, Case.Result == ErrNone ? "" : Token + "\n") << Token;
    if (Case.Result != ErrNone) {
      EXPECT_EQ(BytesOf(Image), std::vector<std::uint8_t>(Image.Size(), 0xFF))
          << "a refused record places nothing: " << Token;
    }
  }
}

TEST_F(ImageTest, RecordsEndingBeyondTheAddressSpaceNeverWrap)
{
  UseMap(Run, 0, 0xFFFF);
  // The offset is added in 32 bits, so $FFFFFFFF moves each data record down by one.
  Run.LoadOffset = 0xFFFFFFFFu;
  EXPECT_EQ(Load("S105000211229A\n"), ErrNone);  // $0002 - 1 = $0001
  EXPECT_EQ(Image.At(1), 0x11);
  EXPECT_EQ(Load("S105000011229A\n"), ErrNotInMap);  // $0000 - 1 wraps to $FFFFFFFF
}

TEST_F(ImageTest, LaterRecordsWinWhereTheyOverlap)
{
  UseMap(Run, 0, 0xFFFF);
  // The second record replaces $BB at $1001 only, and $1002, which neither reaches, keeps the
  // fill.
  ASSERT_EQ(Load("S1051000AABB85 S1041001CC1E"), ErrNone);
  EXPECT_EQ(Image.At(0x1000), 0xAA);
  EXPECT_EQ(Image.At(0x1001), 0xCC);
  EXPECT_EQ(Image.At(0x1002), 0xFF);
}

TEST_F(ImageTest, OffsetMovesDataRecordsOnly)
{
  UseMap(Run, 0, 0xFFFF);
  // $FFFF8000 acts as minus $8000, taking $C000 to $4000. The S0 and S9 records stand at address 0
  // and would land at $FFFF8000, outside the map, if the offset moved them too, so ErrNone shows
  // that it does not.
  Run.LoadOffset = 0xFFFF8000u;
  ASSERT_EQ(Load("S00600004844521B\r\nS105C000AABB00\r\nS9030000FC\r\n"), ErrNone);
  EXPECT_EQ(Image.At(0x4000), 0xAA);
  EXPECT_EQ(Image.At(0x4001), 0xBB);
}

TEST_F(ImageTest, ATerminationRecordDoesNotEndTheLoad)
{
  UseMap(Run, 0, 0xFFFF);
  ASSERT_EQ(Load("S9030000FC S1051000AABB85"), ErrNone);
  EXPECT_EQ(Image.At(0x1000), 0xAA);
  // The S2 record lies at $10000, one past the map, so its refusal proves that reading went on
  // after the S9.
  EXPECT_EQ(Load("S9030000FC S20601000011223344"), ErrNotInMap);
}

TEST_F(ImageTest, EchoOnlyWhenAsked)
{
  UseMap(Run, 0, 0xFFFF);
  EXPECT_EQ(Load("S2060100001122C5", Addressing::Linear, false), ErrNotInMap);
  EXPECT_EQ(Printed, "");
  // A reader's refusal is always echoed.
  EXPECT_EQ(Load("S1053FFF112289", Addressing::Banked, false), ErrBankAddress);
  EXPECT_EQ(Printed, "S1053FFF112289\n");
  // The count 7 asks for four data bytes after the address, and the token holds one.
  EXPECT_EQ(Load("S107100401", Addressing::Linear, false), ErrShortRecord);
  EXPECT_EQ(Printed, "S107100401\n");
}

TEST_F(ImageTest, TokensOfAnyLengthAcrossReadChunks)
{
  UseMap(Run, 0, 0xFFFF);
  // A valid record followed by a very long tail: it decodes by its count,
  // wherever the chunk boundaries fall.
  for (std::size_t Lead :
       {std::size_t{0}, TokenScanner::ChunkChars - 5, TokenScanner::ChunkChars - 600, TokenScanner::ChunkChars + 3}) {
    // The leads move the first chunk boundary: with ChunkChars - 5 it falls five characters into
    // the record, with ChunkChars - 600 inside the tail, and with ChunkChars + 3 before the record
    // starts.
    std::string Text(Lead, ' ');
    // A tail of three chunks makes the token cross at least three boundaries, and the record after
    // it shows that scanning resumes at the right place.
    Text += "S1051000AABB85" + std::string(3 * TokenScanner::ChunkChars, '7');
    Text += " S1042000CC0F";
    ASSERT_EQ(Load(Text), ErrNone) << Lead;
    EXPECT_EQ(Image.At(0x1000), 0xAA) << Lead;
    EXPECT_EQ(Image.At(0x1001), 0xBB) << Lead;
    EXPECT_EQ(Image.At(0x2000), 0xCC) << Lead;
  }
  // A refused long token is echoed as its first 514 characters and "...",
  // and its reason gives its whole length, across read chunks.
  const std::string Long = "S2060100001122C5" + std::string(TokenScanner::ChunkChars + 100, 'Q');
  // The token starts seven characters before the first chunk ends, so its beginning and its tail
  // come from different reads.
  std::string Text = std::string(TokenScanner::ChunkChars - 7, '\n') + Long + "\r\nS1042000CC0F";
  EXPECT_EQ(Load(Text), ErrNotInMap);
  EXPECT_EQ(Printed, Long.substr(0, 514) + "...\n");
  // Under StrictOpt the same token fails for its form, before its address outside the map is
  // looked at.
  Run.StrictOpt = 1;
  ClearReason();
  EXPECT_EQ(Load(Text), ErrMalformedRecord);
  EXPECT_EQ(Printed, Long.substr(0, 514) + "...\n");
  testing::internal::CaptureStderr();
  TellReason(ErrMalformedRecord);
  const std::string Told = testing::internal::GetCapturedStderr();
  std::string Want = "Tovamar: :";
  // ChunkChars - 7 newlines come before the token, which puts it on line ChunkChars - 6.
  Want += std::to_string(TokenScanner::ChunkChars - 6);
  Want += ": not an S-record or malformed (";
  Want += std::to_string(Long.size());
  Want += " characters)\n";
  EXPECT_EQ(Told, Want);
}

TEST(TokenScanner, SkipsAByteOrderMarkOnlyAtTheStart)
{
  struct MarkCase {
    std::string Text;
    std::vector<std::string> Tokens;
  };
  // Just one mark is dropped, and only when it is whole and opens the text. A second mark, one
  // after a space or two bytes of a broken one stay part of the token.
  const MarkCase Cases[] = {
      {"\xEF\xBB\xBFS1 S2", {"S1", "S2"}},
      {"\xEF\xBB\xBF", {}},
      {"\xEF\xBB", {"\xEF\xBB"}},
      {"\xEF\xBB\xBF\xEF\xBB\xBFS1", {"\xEF\xBB\xBFS1"}},
      {" \xEF\xBB\xBFS1", {"\xEF\xBB\xBFS1"}},
      {"S1 \xEF\xBB\xBFS2", {"S1", "\xEF\xBB\xBFS2"}},
  };
  for (const MarkCase& Case : Cases)
    for (std::size_t Chunk : {std::size_t{1}, std::size_t{2}, std::size_t{4}, TokenScanner::ChunkChars}) {
      std::FILE* In = StreamOf(Case.Text);
      ASSERT_NE(In, nullptr);
      // Chunks of one and two bytes split the three-byte mark between reads, so the scanner has to
      // recognise it across them.
      TokenScanner Scanner(In, Chunk);
      std::vector<std::string> Got;
      while (Scanner.Next() == TokenScanner::Scan::Token)
        Got.emplace_back(Scanner.Token());
      EXPECT_EQ(Got, Case.Tokens) << "chunk " << Chunk;
      std::fclose(In);
    }
}

TEST_F(ImageTest, ReadErrorIsNotTheEndOfTheFile)
{
#ifdef _WIN32
  GTEST_SKIP() << "a folder opened as a file is what fails to read here, and Windows opens no folder";
#else
  UseMap(Run, 0, 0xFFFF);
  ASSERT_EQ(NewImage(Image, Run), ErrNone);
  // A folder can be opened here but not read, so the load meets a read error at once and has to
  // report it instead of taking the file for an empty one.
  std::FILE* Dir = std::fopen(".", "rb");
  ASSERT_NE(Dir, nullptr);
  EXPECT_EQ(LoadStream(Image, Run, Dir, Addressing::Linear, true), ErrOpenInput);
  std::fclose(Dir);
#endif
}

TEST_F(ImageTest, NoImageForAnEmptyMap)
{
  Run.MapSize = 0;
  EXPECT_EQ(NewImage(Image, Run), ErrOutOfMemory);
}

TEST_F(ImageTest, EmitWritesBlocksAlignedToTheMapStart)
{
  // Blocks count from the map start in steps of 32: $1010, $1030 and so on, not from multiples of
  // 32. Data at $1031 therefore comes out in the record at $1030, with $FF before and after it.
  UseMap(Run, 0x1010, 0xFFFF);
  Run.SRecBlockSize = 32;
  ASSERT_EQ(Load("S1051031AABB64"), ErrNone);
  EXPECT_EQ(Emit(), "S1231030FFAABBFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF55\r\nS9030000FC");
}

TEST_F(ImageTest, EmitLeavesOutErasedBlocksAndFillsPartBlocks)
{
  UseMap(Run, 0, 0xFFFF);
  // The first record writes 32 bytes of $FF, which equal erased memory, so its block is left out
  // although it was loaded. The four bytes at $1004 bring out the whole block from $1000.
  ASSERT_EQ(Load("S1232000" + std::string(64, 'F') + "DC S107100401020304DA"), ErrNone);
  EXPECT_EQ(Emit(), "S1231000FFFFFFFF01020304FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFDE\r\nS9030000FC");
}

TEST_F(ImageTest, EmitWritesTheShortTailUnlessErased)
{
  UseMap(Run, 0, 0xFFFF);
  // 48 does not divide the 65536 bytes of the map: 1365 blocks end at $FFEF and leave 16 bytes
  // from $FFF0, written as a shorter record (count $13 = 2 + 16 + 1).
  Run.SRecBlockSize = 48;
  ASSERT_EQ(Load("S105FFFE1122CA"), ErrNone);
  EXPECT_EQ(Emit(), "S113FFF0FFFFFFFFFFFFFFFFFFFFFFFFFFFF1122D8\r\nS9030000FC");
  ASSERT_EQ(Load("S9030000FC"), ErrNone);
  EXPECT_EQ(Emit(), "S9030000FC");
  // A map of 16 bytes is smaller than one block, so the tail is all there is.
  UseMap(Run, 0, 0xF);
  Run.SRecBlockSize = 32;
  ASSERT_EQ(Load("S1050000AABB95"), ErrNone);
  EXPECT_EQ(Emit(), "S1130000AABBFFFFFFFFFFFFFFFFFFFFFFFFFFFF95\r\nS9030000FC");
}

TEST_F(ImageTest, EmitAppliesTheHookToLinearRecordsOnly)
{
  UseMap(Run, 0, 0x1FFFF);
  // Linear $8000 is moved to $0000 by the hook. In banked output the same bytes go out as page $02
  // at $8000, with no move by the hook.
  ASSERT_EQ(Load("S107800011223344CE"), ErrNone);
  EXPECT_EQ(Emit(RemapLinearPaged),
            "S123000011223344FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF4E\r\nS9030000FC");
  Run.OutputBanked = 1;
  EXPECT_EQ(Emit(RemapLinearPaged), "S224028000"
                                    "11223344" +
                                        std::string(56, 'F') + "CB\r\nS9030000FC");
}

TEST_F(ImageTest, WriteFailureIsReported)
{
#ifdef __linux__
  UseMap(Run, 0, 0xFFFF);
  ASSERT_EQ(Load("S1051000AABB85"), ErrNone);
  std::FILE* Full = std::fopen("/dev/full", "wb");
  ASSERT_NE(Full, nullptr);
  // The few bytes written here fit in the stream's buffer, so the device's error may not show
  // until the stream is flushed, and WriteOut has to notice it then.
  EXPECT_EQ(WriteOut(Image, Run, Full), ErrWriteOutput);
  std::fclose(Full);
#else
  GTEST_SKIP() << "needs /dev/full, a device whose writes fail";
#endif
}

struct RoundTripCase {
  std::uint32_t Banks, Base;
  std::uint8_t BlockSize;
};

TEST_F(ImageTest, BankedOutputReadsBackToTheSameImage)
{
  // Block sizes 24 and 251 do not divide a page of $4000 bytes, so blocks meet the page ends
  // part-way. 16 pages from $F0 reach the highest page number, $FF.
  const RoundTripCase Cases[] = {{8, 0, 24}, {8, 0x38, 32}, {16, 0xF0, 251}, {2, 0, 8}};
  // The fixed seed gives the same data on every run, so a failure can be repeated.
  std::mt19937 Random(11);
  for (const RoundTripCase& Case : Cases) {
    SetUp();
    Run.NumBanks = Case.Banks;
    Run.PPAGEBase = Case.Base;
    // Comes after the page count and base are set, and before Run.MapSize is used for the buffer
    // below.
    ApplyPageRule(Run);
    Run.SRecBlockSize = Case.BlockSize;
    Run.OutputBanked = 1;
    // Random runs of data and of erased bytes, across page boundaries and the fixed pages.
    std::vector<std::uint8_t> Bytes(Run.MapSize);
    for (std::size_t I = 0; I < Bytes.size();) {
      // Inside this loop Run is a length of 1 to 700 bytes, cut to what is left, and hides the
      // fixture's settings of the same name.
      const std::size_t Run = std::min<std::size_t>(Random() % 700 + 1, Bytes.size() - I);
      const bool Data = Random() % 2 == 0;
      for (std::size_t J = 0; J < Run; ++J)
        Bytes[I + J] = Data ? static_cast<std::uint8_t>(Random()) : 0xFF;
      I += Run;
    }
    ImageStore Original;
    // A fatal failure inside WriteAll only leaves WriteAll, so this check is what stops the test.
    ASSERT_NO_FATAL_FAILURE(WriteAll(Original, Run, Bytes));
    std::FILE* Out = TempStream();
    ASSERT_EQ(WriteOut(Original, Run, Out), ErrNone);
    const std::string Written = ContentsOf(Out);
    std::fclose(Out);
    ASSERT_EQ(Load(Written, Addressing::Banked, false), ErrNone) << Case.Base;
    // Erased blocks are missing from the text and must come back as $FF from the fill of the new
    // image.
    EXPECT_EQ(BytesOf(Image), Bytes) << "pages from " << Case.Base;
  }
}

struct RemapCase {
  std::uint32_t Start, End, A, Written;
};

TEST_F(ImageTest, LinearPagedRemapMovesTheThreeWindows)
{
  // Windows are counted from the map start: $4000 goes to the second last 16 KiB of the map, $8000
  // to its first and $C000 to its last. In the map from $E0000 to $FFFFF that takes $E4000 to
  // $F8000, $E8000 to $E0000 and $EC020 to $FC020. Addresses below $4000 or from $10000 on,
  // counted the same way, stay where they are.
  const RemapCase Cases[] = {
      {0, 0x1FFFF, 0x0000, 0x0000},         {0, 0x1FFFF, 0x3FE0, 0x3FE0},         {0, 0x1FFFF, 0x4000, 0x18000},
      {0, 0x1FFFF, 0x7FE0, 0x1BFE0},        {0, 0x1FFFF, 0x8000, 0x0000},         {0, 0x1FFFF, 0xBFE0, 0x3FE0},
      {0, 0x1FFFF, 0xC000, 0x1C000},        {0, 0x1FFFF, 0xFFE0, 0x1FFE0},        {0, 0x1FFFF, 0x10000, 0x10000},
      {0, 0x1FFFF, 0x3FF0, 0x3FF0},         {0xE0000, 0xFFFFF, 0xE8000, 0xE0000}, {0xE0000, 0xFFFFF, 0xE4000, 0xF8000},
      {0xE0000, 0xFFFFF, 0xEC020, 0xFC020}, {0xE0000, 0xFFFFF, 0xE2000, 0xE2000},
  };
  for (const RemapCase& Case : Cases) {
    UseMap(Run, Case.Start, Case.End);
    EXPECT_EQ(LinearPagedMove(Run, Case.A), Case.Written) << std::hex << Case.A;
  }
}

}  // namespace
