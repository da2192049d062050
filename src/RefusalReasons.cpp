/*
 * Turns a refusal code into one reason line with the file, the line and what was wrong, mostly by
 * decoding the refused token again. NoteRecordRefusal chooses the wording by code; for a banked
 * address it repeats the reader's tests in order. SRecData must still hold the record read from
 * Token, since the map message takes its address and length from there.
 */
#include "RefusalReasons.h"

#include <string>

#include "Diagnostics.h"
#include "Errors.h"
#include "FastHex.h"
#include "PageLayout.h"

// Token must hold at least one pair after its type, or Pairs - 1 wraps. For S9030000FC the pairs
// 03, 00 and 00 add up to $03, so Right is $FC, the same as Found.
void ChecksumOf(std::string_view Token, std::uint8_t& Found, std::uint8_t& Right)
{
  // The count, the address and the data add up, with the checksum, to $FF.
  const std::size_t Pairs = (Token.size() - 2) / 2;
  unsigned Sum = 0;
  for (std::size_t I = 0; I + 1 < Pairs; ++I)
    Sum += DecodeHexPair(Token.data() + 2 + 2 * I);
  Found = DecodeHexPair(Token.data() + 2 + 2 * (Pairs - 1));
  Right = static_cast<std::uint8_t>(0xFFu - (Sum & 0xFFu));
}

namespace {

// Why the banked reader refused Token: the first of its tests that fails.
std::string BankRefusal(std::string_view Token, const BankRules& Banks)
{
  if (Token[1] == '3')
    return "an S3 record has no place in a banked file";
  const std::uint32_t Written = WrittenAddress(Token);
  const std::string Pages = HexValue(Banks.PPAGEBase) + "-" + HexValue(Banks.PPAGEBase + Banks.NumBanks - 1u);
  std::uint32_t Page = 0;
  std::uint32_t Address = Written & 0xFFFFu;
  // An S2 address $3C1234 gives page $3C and address $1234; an S1 record keeps page 0.
  if (Token[1] == '2')
    Page = Written >> 16;
  if (Page != 0 && (Page < Banks.PPAGEBase || Page > Banks.PPAGEBase + Banks.NumBanks - 1u))
    return "page " + HexValue(Page) + " is outside the map's pages " + Pages;
  // The page is in the map here, so the window test is what failed.
  if (Page != 0)
    return "address " + HexValue(Address) + " of page " + HexValue(Page) + " is outside the window $8000-$BFFF";
  return "processor address " + HexValue(Address) + " is below $4000, where no page of the map shows";
}

}  // namespace

void NoteRecordRefusal(unsigned Error, std::string_view Token, std::uint64_t Line, const LoadRules& Rules,
                       const SRecDataRec& SRecData)
{
  const char* Name = ShownName(Rules.Name);
  const unsigned long long At = Line;
  switch (Error) {
  case ErrNotInMap: {
    // The sum wraps at 32 bits, as in PlaceToken, so the address shown is the one tested against
    // the map.
    const std::uint64_t Image = std::uint32_t{SRecData.LoadAddr + Rules.LoadOffset};
    NoteReason("%s:%llu: record of %u bytes at %s (image address %s) is outside the map %s-%s", Name, At,
               unsigned{SRecData.NumBytes}, HexValue(WrittenAddress(Token)).c_str(), HexValue(Image).c_str(),
               HexValue(Rules.MapStart).c_str(), HexValue(Rules.MapEnd).c_str());
    return;
  }
  case ErrBankAddress:
    NoteReason("%s:%llu: %s", Name, At, BankRefusal(Token, Rules.Banks).c_str());
    return;
  case ErrShortRecord: {
    // The count covers address, data and checksum, so it is set against all pairs after it:
    // S1050000AB asks for 5 bytes and holds 3.
    const unsigned Count = Token.size() >= 4 ? DecodeHexPair(Token.data() + 2) : 0;
    if (Token.size() < 4)
      NoteReason("%s:%llu: record of %llu characters has no byte count", Name, At,
                 static_cast<unsigned long long>(Token.size()));
    else
      NoteReason("%s:%llu: byte count %s asks for %u bytes, the record holds %llu", Name, At, HexValue(Count).c_str(),
                 Count, static_cast<unsigned long long>((Token.size() - 4) / 2));
    return;
  }
  case ErrMalformedRecord:
    NoteReason("%s:%llu: not an S-record or malformed (%llu characters)", Name, At,
               static_cast<unsigned long long>(Token.size()));
    return;
  case ErrChecksum: {
    std::uint8_t Found, Right;
    ChecksumOf(Token, Found, Right);
    NoteReason("%s:%llu: checksum $%02X should be $%02X", Name, At, unsigned{Found}, unsigned{Right});
    return;
  }
  default:
    NoteReason("%s:%llu: %s", Name, At, MessageOf(Error).c_str());
    return;
  }
}
