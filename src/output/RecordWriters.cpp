#include "output/RecordWriters.h"

#include <cstring>

#include "codec/FastHex.h"
#include "codec/OutputBuffer.h"

namespace {

constexpr std::uint32_t SegmentBytes = 0x10000;  // what one extended linear address covers

// An Intel HEX line of Bytes data bytes: ":", count, address, type, the
// data, the checksum, CR LF.
constexpr std::size_t IntelLineChars(std::size_t Bytes)
{
  return 1 + 2 + 4 + 2 + 2 * Bytes + 2 + 2;
}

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

// The bytes of a block before the 64 KiB boundary it crosses, or all of them.
std::size_t BytesBeforeBoundary(std::uint32_t Address, std::size_t Bytes)
{
  const std::uint64_t ToBoundary = SegmentBytes - (Address & (SegmentBytes - 1));
  return ToBoundary < Bytes ? static_cast<std::size_t>(ToBoundary) : Bytes;
}

}  // namespace

// True when a data record of these upper address bits needs an extended
// address record before it; the writer then takes them as its latest.
bool BlockWriter::NeedsUpper(std::uint16_t Upper)
{
  const bool Needed = !Any || Upper != Latest;
  if (!Any) {
    First = Upper;
    Lead = IntelLineChars(2);
  }
  Any = true;
  Latest = Upper;
  return Needed;
}

char* BlockWriter::IntelHexRecord(char* Out, std::uint32_t Address, const std::uint8_t* Data, std::size_t Bytes)
{
  const std::uint16_t Upper = static_cast<std::uint16_t>(Address >> 16);
  if (NeedsUpper(Upper)) {
    const std::uint8_t High[2] = {static_cast<std::uint8_t>(Upper >> 8), static_cast<std::uint8_t>(Upper)};
    Out = PutIntelLine(Out, 0x04, 0, High, 2);
  }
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
  const std::size_t FirstBytes = BytesBeforeBoundary(Moved, Bytes);
  Text = IntelHexRecord(Text, Moved, Data, FirstBytes);
  if (FirstBytes < Bytes)
    Text = IntelHexRecord(Text, Moved + static_cast<std::uint32_t>(FirstBytes), Data + FirstBytes, Bytes - FirstBytes);
  Out.Commit(Text);
}

std::size_t BlockWriter::Chars(std::uint32_t Address, std::size_t Bytes)
{
  switch (How) {
  case Kind::BankedSRecords:
    return BankedSRecChars(Bytes);
  case Kind::LinearSRecords:
    return LinearSRecChars(Address + OutputOffset, Bytes, OnlyS2);
  case Kind::IntelHex:
    break;
  }
  const std::uint32_t Moved = Address + OutputOffset;
  const std::size_t FirstBytes = BytesBeforeBoundary(Moved, Bytes);
  std::size_t Total = IntelLineChars(FirstBytes);
  if (NeedsUpper(static_cast<std::uint16_t>(Moved >> 16)))
    Total += IntelLineChars(2);
  if (FirstBytes < Bytes) {
    Total += IntelLineChars(Bytes - FirstBytes);
    if (NeedsUpper(static_cast<std::uint16_t>((Moved + FirstBytes) >> 16)))
      Total += IntelLineChars(2);
  }
  return Total;
}

std::size_t BlockWriter::EndChars() const
{
  return How == Kind::IntelHex ? sizeof IntelHexEnd - 1 : SRecTerminator.size();
}

void BlockWriter::End(OutputBuffer& Out) const
{
  if (How == Kind::IntelHex)
    Out.Write(IntelHexEnd, sizeof IntelHexEnd - 1);
  else
    Out.Write(SRecTerminator.data(), SRecTerminator.size());
}
