/*
 * Turns one ":" token into a HexRecord and, separately, judges a token strictly. The reader
 * decodes the head first, since the count and type in it decide how much more must be present,
 * then tries the whole record in one go and falls back to the lax pair decoder. The strict test
 * keeps nothing it decodes and returns only a verdict.
 */
#include "codec/IntelHex.h"

#include <cstring>

#include "Errors.h"

namespace {

bool CarriesData(std::uint8_t Type)
{
  return Type == HexTypeData || Type == HexTypeSegment || Type == HexTypeLinear;
}

}  // namespace

unsigned ReadHexRecord(std::string_view Token, HexRecord& Record)
{
  Record.IsRecord = LooksLikeHexRecord(Token);
  Record.Checked = WholeCheck::NotChecked;
  if (!Record.IsRecord)
    return ErrNone;
  if (Token.size() < HexHeadChars)
    return ErrShortRecord;
  const char* Text = Token.data();
  Record.Count = DecodeHexPair(Text + 1);
  Record.Offset = static_cast<std::uint16_t>(DecodeHexPair(Text + 3) << 8 | DecodeHexPair(Text + 5));
  Record.Type = DecodeHexPair(Text + 7);
  if (!CarriesData(Record.Type))
    return ErrNone;
  const std::size_t Count = Record.Count;
  if (Token.size() < HexHeadChars + 2 * Count)
    return ErrShortRecord;
  // A record of exactly its length, all hex digits, is decoded at once,
  // which settles its checksum too.
  std::uint8_t Bytes[5 + 255];
  unsigned Sum = 0;
  // Count + 5 takes in the count, two address bytes, the type and the checksum, so at most 260
  // bytes fill Bytes, and the data begins at index 4.
  if (Token.size() == HexHeadChars + 2 * Count + 2 && DecodeHexRun(Text + 1, Count + 5, Bytes, Sum)) {
    std::memcpy(Record.Data, Bytes + 4, Count);
    Record.Checked = (Sum & 0xFFu) == 0 ? WholeCheck::Good : WholeCheck::BadChecksum;
    return ErrNone;
  }
  (void)DecodeHexPairs(Text + HexHeadChars, Count, Record.Data, Sum);
  return ErrNone;
}

unsigned CheckStrictHexRecord(std::string_view Token)
{
  if (Token.size() < HexHeadChars + 2 || Token[0] != ':' || (Token.size() - 1) % 2 != 0)
    return ErrMalformedRecord;
  const std::size_t Bytes = (Token.size() - 1) / 2;  // the head, the data and the checksum
  unsigned Sum;
  if (!SumHexPairs(Token.data() + 1, Bytes, Sum))
    return ErrMalformedRecord;
  const unsigned Count = DecodeHexPair(Token.data() + 1);
  const unsigned Type = DecodeHexPair(Token.data() + 7);
  // For ":00000001FF" Bytes is 5, Count 0 and the sum $100, so it passes. SumHexPairs has already
  // shown the head pairs to be digits.
  if (Count != Bytes - 5 || Type > HexTypeStartLinear)
    return ErrMalformedRecord;
  if ((Type == HexTypeSegment || Type == HexTypeLinear) && Count != 2)
    return ErrMalformedRecord;
  if (Type == HexTypeEnd && Count != 0)
    return ErrMalformedRecord;
  return (Sum & 0xFFu) == 0 ? ErrNone : ErrChecksum;
}
