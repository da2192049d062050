// The Intel HEX writer against an encoder of its own here: an extended
// linear address record before the first data record and wherever the
// upper 16 bits change, blocks cut at 64 KiB boundaries, checksums, and the
// end record; a piece written apart drops only the lead its predecessor
// makes needless. Every writer counts the characters of a block exactly
// as it writes them, and a buffer with no file holds exactly its text.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "codec/OutputBuffer.h"
#include "output/RecordWriters.h"

namespace {

// One block's text through a writer, at the end of Out.
void PutBlock(BlockWriter& Writer, OutputBuffer& Out, std::uint32_t Address, const std::uint8_t* Data,
              std::size_t Bytes)
{
  TextLines Lines(Out);
  Writer.Block(Lines, Address, Data, Bytes);
}

// One Intel HEX line, as the format defines it.
std::string IntelLine(unsigned Type, unsigned Address, const std::vector<std::uint8_t>& Data)
{
  std::vector<std::uint8_t> Bytes = {static_cast<std::uint8_t>(Data.size()), static_cast<std::uint8_t>(Address >> 8),
                                     static_cast<std::uint8_t>(Address), static_cast<std::uint8_t>(Type)};
  Bytes.insert(Bytes.end(), Data.begin(), Data.end());
  unsigned Sum = 0;
  std::string Line = ":";
  char Pair[3];
  for (std::uint8_t Byte : Bytes) {
    std::snprintf(Pair, sizeof Pair, "%02X", Byte);
    Line += Pair;
    Sum += Byte;
  }
  std::snprintf(Pair, sizeof Pair, "%02X", (0x100 - (Sum & 0xFF)) & 0xFF);
  return Line + Pair + "\r\n";
}

struct Written {
  std::uint32_t Address;
  std::vector<std::uint8_t> Data;
};

// What the writer should give: records cut at 64 KiB, each upper 16 bits announced once.
std::string Expected(const std::vector<Written>& Blocks, std::uint32_t Offset)
{
  std::string Text;
  long long Upper = -1;
  for (const Written& Block : Blocks) {
    std::uint32_t Address = Block.Address + Offset;
    std::size_t Done = 0;
    while (Done < Block.Data.size()) {
      const std::size_t Room = 0x10000 - (Address & 0xFFFF);
      const std::size_t Bytes = std::min(Room, Block.Data.size() - Done);
      if (static_cast<long long>(Address >> 16) != Upper) {
        Upper = Address >> 16;
        Text += IntelLine(4, 0, {static_cast<std::uint8_t>(Upper >> 8), static_cast<std::uint8_t>(Upper)});
      }
      Text += IntelLine(0, Address & 0xFFFF,
                        std::vector<std::uint8_t>(Block.Data.begin() + Done, Block.Data.begin() + Done + Bytes));
      Address += static_cast<std::uint32_t>(Bytes);
      Done += Bytes;
    }
  }
  return Text + ":00000001FF\r\n";
}

std::string Held(OutputBuffer& Out, std::size_t Skip = 0)
{
  std::FILE* File = TempStream();
  int Error = 0;
  EXPECT_TRUE(Out.WriteTo(File, Error, Skip));
  const std::string Text = ContentsOf(File);
  std::fclose(File);
  return Text;
}

TEST(IntelHexWriter, RecordsMatchTheFormat)
{
  std::mt19937 Random(36);
  for (const std::uint32_t Offset : {0u, 8u, 0x400000u, 0xFFFF0000u}) {
    std::vector<Written> Blocks;
    std::uint32_t Address = 0xFFA0;
    for (int I = 0; I < 40; ++I) {
      Written Block{Address, std::vector<std::uint8_t>(1 + Random() % 251)};
      for (auto& Byte : Block.Data)
        Byte = static_cast<std::uint8_t>(Random());
      Blocks.push_back(Block);
      Address += static_cast<std::uint32_t>(Block.Data.size()) + (Random() % 4 == 0 ? 0x9000u : 0u);
    }
    BlockWriter Writer(BlockWriter::Kind::IntelHex, false, Offset);
    OutputBuffer Out(nullptr, 1 << 16);
    for (const Written& Block : Blocks)
      PutBlock(Writer, Out, Block.Address, Block.Data.data(), Block.Data.size());
    Writer.End(Out, Writer.TopType());
    EXPECT_EQ(Held(Out), Expected(Blocks, Offset)) << "offset " << Offset;
  }
}

TEST(IntelHexWriter, APieceDropsTheLeadItsPredecessorMadeNeedless)
{
  const std::vector<std::uint8_t> Data(16, 0xAB);
  BlockWriter Piece(BlockWriter::Kind::IntelHex, false, 0);
  OutputBuffer Out(nullptr, 1 << 12);
  PutBlock(Piece, Out, 0x12340, Data.data(), Data.size());
  EXPECT_TRUE(Piece.Wrote());
  EXPECT_EQ(Piece.FirstUpper(), 1);
  EXPECT_EQ(Piece.LatestUpper(), 1);
  EXPECT_EQ(Held(Out, Piece.LeadChars()), IntelLine(0, 0x2340, Data));
  // A writer that wrote nothing has no lead; the S-record writers have none.
  BlockWriter Quiet(BlockWriter::Kind::LinearSRecords, false, 0);
  OutputBuffer Lines(nullptr, 1 << 12);
  PutBlock(Quiet, Lines, 0x1000, Data.data(), Data.size());
  EXPECT_FALSE(Quiet.Wrote());
  EXPECT_EQ(Quiet.LeadChars(), 0u);
}

TEST(BlockWriterChars, EveryFormatCountsWhatItWrites)
{
  struct Case {
    BlockWriter::Kind How;
    bool OnlyS2;
    std::uint32_t Offset;
  };
  const Case Cases[] = {
      {BlockWriter::Kind::LinearSRecords, false, 0},
      {BlockWriter::Kind::LinearSRecords, true, 0},
      {BlockWriter::Kind::LinearSRecords, false, 0x8000},
      {BlockWriter::Kind::BankedSRecords, false, 0},
      {BlockWriter::Kind::IntelHex, false, 0},
      {BlockWriter::Kind::IntelHex, false, 0xFFFF0000u},
  };
  // Addresses at the edges of S1, S2 and S3 and of 64 KiB; 1, 250 and 251 bytes.
  const std::uint32_t Addresses[] = {0, 0xFF10, 0xFFFF, 0x10000, 0x1FFF8, 0xFFFF00, 0x1000000, 0xFFFFFF00u};
  const std::size_t Sizes[] = {1, 16, 250, 251};
  const std::vector<std::uint8_t> Data(251, 0x5A);
  for (const Case& C : Cases) {
    BlockWriter Writer(C.How, C.OnlyS2, C.Offset);
    BlockWriter Counter(C.How, C.OnlyS2, C.Offset);
    std::size_t Counted = 0;
    OutputBuffer Out(nullptr, 1 << 16);
    for (const std::uint32_t Address : Addresses)
      for (const std::size_t Bytes : Sizes) {
        PutBlock(Writer, Out, Address, Data.data(), Bytes);
        CountedLines Lines;
        Counter.Block(Lines, Address, Data.data(), Bytes);
        Counted += Lines.Chars;
      }
    Counted += Counter.EndChars(Counter.TopType());
    Writer.End(Out, Writer.TopType());
    EXPECT_EQ(Held(Out).size(), Counted) << "kind " << static_cast<int>(C.How) << ", offset " << C.Offset;
    EXPECT_EQ(Counter.LeadChars(), Writer.LeadChars());
    EXPECT_EQ(Counter.LatestUpper(), Writer.LatestUpper());
  }
}

TEST(BlockWriterChars, AWriterThatContinuesDropsWhatItsPredecessorAnnounced)
{
  const std::vector<std::uint8_t> Data(16, 0xAB);
  // Carrying on in the same 64 KiB: no extended address record; in the next one: one.
  for (const std::uint32_t Address : {0x12340u, 0x22340u}) {
    BlockWriter Piece(BlockWriter::Kind::IntelHex, false, 0);
    Piece.Continue(1);
    OutputBuffer Out(nullptr, 1 << 12);
    PutBlock(Piece, Out, Address, Data.data(), Data.size());
    const std::string Lead = Address >> 16 == 1 ? "" : IntelLine(4, 0, {0, 2});
    EXPECT_EQ(Held(Out), Lead + IntelLine(0, 0x2340, Data));
  }
}

TEST(BufferWithNoFile, HoldsExactlyWhatWasWritten)
{
  // Within its room, past it (it grows), and again after Discard.
  for (const std::size_t Chars : {std::size_t{0}, std::size_t{20}, OutputBuffer::MinCapacity + 21}) {
    OutputBuffer Out(nullptr, OutputBuffer::MinCapacity);
    Out.Write("stale", 5);
    Out.Discard();
    std::string Text;
    for (std::size_t I = 0; I < Chars; ++I)
      Text += static_cast<char>('A' + I % 26);
    Out.Write(Text.data(), Text.size());
    char* Tail = Out.Reserve(12);
    std::memcpy(Tail, "S9030000FC\r\n", 12);
    Out.Commit(12);
    EXPECT_EQ(Out.Held(), Text + "S9030000FC\r\n") << Chars << " characters";
  }
}

}  // namespace
