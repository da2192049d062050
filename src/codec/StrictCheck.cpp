/*
 * Tests an S-record's shape, count and checksum, and gives the end-of-file verdict from the flags
 * gathered token by token, a missing data record being reported first.
 */
#include "codec/StrictCheck.h"

#include <cstddef>
#include <cstdint>

#include "Errors.h"
#include "codec/FastHex.h"
#include "codec/RecordTypes.h"

unsigned CheckStrictRecord(std::string_view Token)
{
  if (Token.size() < 4 || Token[0] != 'S' || (Token.size() - 2) % 2 != 0)
    return ErrMalformedRecord;
  const unsigned AddrBytes = RecordAddressBytes(Token[1]);
  const std::size_t Bytes = (Token.size() - 2) / 2;  // the count, what it counts and the checksum
  unsigned Sum;
  if (AddrBytes == 0 || !SumHexPairs(Token.data() + 2, Bytes, Sum))
    return ErrMalformedRecord;
  const std::uint8_t Count = DecodeHexPair(Token.data() + 2);
  // For "S9030000FC" Bytes is 4, Count 3 and the address 2 bytes, so both tests hold, and the
  // bytes add up to $FF.
  if (Count != Bytes - 1 || Count < AddrBytes + 1)
    return ErrMalformedRecord;
  return (Sum & 0xFFu) == 0xFFu ? ErrNone : ErrChecksum;
}

unsigned StrictFileState::Finish() const
{
  if (!SawData)
    return ErrNoDataRecords;
  if (!LastEnds)
    return ErrNoTermination;
  return ErrNone;
}
