#include "output/RecordWriters.h"

#include <cstring>

#include "codec/FastHex.h"
#include "codec/OutputBuffer.h"

namespace {

constexpr std::uint32_t SegmentBytes = 0x10000;  // what one extended linear address covers

char* PutPair(char* Out, std::uint8_t Byte, unsigned& Sum)
{
  Sum += Byte;
  return PutHex8(Out, Byte);
}

// ":" count, address, type, data and the checksum (the two's complement of
// the bytes' sum), then CR LF.
char* PutIntelLine(char* Out, std::uint8_t Type, std::uint16_t Address, const std::uint8_t* Data, std::size_t Bytes)
{
  unsigned Sum = 0;
  *Out++ = ':';
  Out = PutPair(Out, static_cast<std::uint8_t>(Bytes), Sum);
  Out = PutPair(Out, static_cast<std::uint8_t>(Address >> 8), Sum);
  Out = PutPair(Out, static_cast<std::uint8_t>(Address), Sum);
  Out = PutPair(Out, Type, Sum);
  Sum += EncodeHexPairs(Data, Bytes, Out);
  Out += 2 * Bytes;
  Out = PutHex8(Out, static_cast<std::uint8_t>(0u - Sum));
  *Out++ = '\r';
  *Out++ = '\n';
  return Out;
}

}  // namespace

char* BlockWriter::IntelHexRecord(char* Out, std::uint32_t Address, const std::uint8_t* Data, std::size_t Bytes)
{
  const std::uint16_t Upper = static_cast<std::uint16_t>(Address >> 16);
  if (!Any || Upper != Latest) {
    const std::uint8_t High[2] = {static_cast<std::uint8_t>(Upper >> 8), static_cast<std::uint8_t>(Upper)};
    char* const Start = Out;
    Out = PutIntelLine(Out, 0x04, 0, High, 2);
    if (!Any) {
      First = Upper;
      Lead = static_cast<std::size_t>(Out - Start);
    }
  }
  Any = true;
  Latest = Upper;
  return PutIntelLine(Out, 0x00, static_cast<std::uint16_t>(Address), Data, Bytes);
}

void BlockWriter::Block(OutputBuffer& Out, std::uint32_t Address, const std::uint8_t* Data, std::size_t Bytes)
{
  switch (How) {
  case Kind::BankedSRecords:
    DumpBankedSRec(Out, Address, static_cast<std::uint8_t>(Bytes), Data);
    return;
  case Kind::LinearSRecords:
    DumpSRec(Out, Address + OutputOffset, static_cast<std::uint8_t>(Bytes), Data, OnlyS2);
    return;
  case Kind::IntelHex:
    break;
  }
  char* Text = Out.Reserve(MaxBlockChars);
  // A block that crosses a 64 KiB boundary is cut there, both pieces written.
  const std::uint32_t Moved = Address + OutputOffset;
  const std::uint64_t ToBoundary = SegmentBytes - (Moved & (SegmentBytes - 1));
  const std::size_t FirstBytes = ToBoundary < Bytes ? static_cast<std::size_t>(ToBoundary) : Bytes;
  Text = IntelHexRecord(Text, Moved, Data, FirstBytes);
  if (FirstBytes < Bytes)
    Text = IntelHexRecord(Text, Moved + static_cast<std::uint32_t>(FirstBytes), Data + FirstBytes, Bytes - FirstBytes);
  Out.Commit(Text);
}

void BlockWriter::End(OutputBuffer& Out) const
{
  if (How == Kind::IntelHex)
    Out.Write(IntelHexEnd, sizeof IntelHexEnd - 1);
  else
    Out.Write(SRecTerminator.data(), SRecTerminator.size());
}
