#include "output/RecordWriters.h"

#include <cstring>

#include "codec/FastHex.h"
#include "codec/OutputBuffer.h"

namespace {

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

template <char Type>
void TextLines::Record(std::uint32_t Address, const std::uint8_t* Data, std::uint8_t Count)
{
  Out.Commit(PutSRecord<Type>(Out.Reserve(SRecordChars(Type, Count)), Address, Data, Count));
}

template void TextLines::Record<'1'>(std::uint32_t, const std::uint8_t*, std::uint8_t);
template void TextLines::Record<'2'>(std::uint32_t, const std::uint8_t*, std::uint8_t);
template void TextLines::Record<'3'>(std::uint32_t, const std::uint8_t*, std::uint8_t);

void TextLines::IntelRecord(std::uint8_t Type, std::uint16_t Address, const std::uint8_t* Data, std::size_t Bytes)
{
  Out.Commit(PutIntelLine(Out.Reserve(IntelLineChars(Bytes)), Type, Address, Data, Bytes));
}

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

char BlockWriter::TerminatorType(char FileTop) const
{
  if (FileTop <= '1' && StartAddress <= 0xFFFF)
    return '9';
  return FileTop <= '2' && StartAddress <= 0xFFFFFF ? '8' : '7';
}

std::size_t BlockWriter::EndChars(char FileTop) const
{
  if (How == Kind::IntelHex)
    return (Start ? IntelLineChars(4) : 0) + sizeof IntelHexEnd - 1;
  // No line break after the terminator.
  return Start ? SRecordChars(TerminatorType(FileTop), 0) - 2 : SRecTerminator.size();
}

void BlockWriter::End(OutputBuffer& Out, char FileTop) const
{
  if (How == Kind::IntelHex) {
    if (Start) {
      const std::uint8_t Address[4] = {
          static_cast<std::uint8_t>(StartAddress >> 24), static_cast<std::uint8_t>(StartAddress >> 16),
          static_cast<std::uint8_t>(StartAddress >> 8), static_cast<std::uint8_t>(StartAddress)};
      Out.Commit(PutIntelLine(Out.Reserve(IntelLineChars(4)), 0x05, 0, Address, 4));
    }
    Out.Write(IntelHexEnd, sizeof IntelHexEnd - 1);
    return;
  }
  if (!Start) {
    Out.Write(SRecTerminator.data(), SRecTerminator.size());
    return;
  }
  char Line[SRecordChars('7', 0)];
  constexpr std::uint8_t NoData = 0;
  char* End = Line;
  switch (TerminatorType(FileTop)) {
  case '9':
    End = PutSRecord<'9'>(Line, StartAddress, &NoData, 0);
    break;
  case '8':
    End = PutSRecord<'8'>(Line, StartAddress, &NoData, 0);
    break;
  default:
    End = PutSRecord<'7'>(Line, StartAddress, &NoData, 0);
    break;
  }
  // No line break after the terminator, as after the one without -start.
  Out.Write(Line, static_cast<std::size_t>(End - Line) - 2);
}
