/*
 * Turns the refusal of one input record into the sentence its user reads. NoteRecordRefusal picks
 * the wording by error code and passes the record's place and details to helpers, each of which
 * ends in one NoteReason call, so one refusal records one reason. Nothing is checked again here:
 * the figures are worked out from the token's text and from what the reader left in SRecData and
 * Outcome, which must therefore still belong to the refused record. The text functions outside the
 * unnamed namespace only build strings and record nothing.
 */
#include "load/RefusalReasons.h"

#include <cstdio>
#include <string>

#include "Errors.h"
#include "codec/FastHex.h"
#include "codec/IntelHex.h"
#include "codec/RecordTypes.h"
#include "messages/Diagnostics.h"
#include "messages/HexText.h"
#include "pages/PageLayout.h"
#include "pages/PageText.h"

// Token must hold at least one whole digit pair after its lead, as the last pair is taken for the
// checksum. For "S9030000FC" the pairs 03, 00 and 00 add up to 3, so Right is $FF - 3 = $FC; for
// ":00000001FF" the sum is 1 and Right is $100 - 1 = $FF.
void ChecksumOf(std::string_view Token, bool Hex, std::uint8_t& Found, std::uint8_t& Right)
{
  // The bytes after "S" and the type add up, with the checksum, to $FF;
  // those after an Intel HEX record's ":" to 0.
  const std::size_t Lead = Hex ? 1 : 2;
  const unsigned Total = Hex ? 0x100u : 0xFFu;
  const std::size_t Pairs = (Token.size() - Lead) / 2;
  unsigned Sum = 0;
  for (std::size_t I = 0; I + 1 < Pairs; ++I)
    Sum += DecodeHexPair(Token.data() + Lead + 2 * I);
  Found = DecodeHexPair(Token.data() + Lead + 2 * (Pairs - 1));
  // Only the low byte of the sum counts. When it is 0 in an Intel HEX record, $100 - 0 is cut by
  // the cast to $00, the right checksum there.
  Right = static_cast<std::uint8_t>(Total - (Sum & 0xFFu));
}

// NoPage adds the hint about -win, so the caller sets it only for a record that a page could help.
std::string MapText(const LoadRules& Rules, bool NoPage)
{
  return HexValue(Rules.MapStart) + "-" + HexValue(Rules.MapEnd) +
         (NoPage ? "; -win 8000 BFFF <page> gives such records a page" : "");
}

std::string BankRefusalText(const BankRefusal& Refusal, const BankRules& Banks)
{
  // The last page is included: base $30 with 16 banks gives $30-$3F.
  const std::string Pages =
      PageNumberText(Banks.PPAGEBase) + "-" + PageNumberText(Banks.PPAGEBase + Banks.NumBanks - 1u);
  switch (Refusal.Fault) {
  case BankFault::S3Record:
    return "an S3 record has no place in a banked file";
  case BankFault::PageOutsideMap:
    return "page " + PageNumberText(Refusal.Page) + " is outside the map's pages " + Pages;
  case BankFault::OutsideWindow:
    return "address " + HexValue(Refusal.Address) + " of page " + PageNumberText(Refusal.Page) +
           " is outside the window " + WindowRangeText();
  case BankFault::PastTop:
    return "processor address " + HexValue(Refusal.Address) + " is past " + ProcessorAddressText(ProcessorTop) +
           ", the processor's last address";
  case BankFault::PastPages:
    return "address " + HexValue(Refusal.Address) +
           " is past $FFFFFF, the last page and window address: it has no place in a banked file";
  // NoPage takes the wording after the switch; None shares it, so that every path returns a text.
  case BankFault::NoPage:
  case BankFault::None:
    break;
  }
  return "processor address " + HexValue(Refusal.Address) + " is below " + ProcessorAddressText(LowFixedStart) +
         ", where no page of the map shows (-win gives such addresses a page)";
}

namespace {

// The reason of a record outside the map: the address as written and as an
// image address; for a cut record, the piece that lies outside.
void NoteOutsideMap(const char* Name, unsigned long long At, std::uint32_t Written, const LoadRules& Rules,
                    const SRecDataRec& SRecData, unsigned OutsidePiece)
{
  RecordPiece Pieces[2];
  const unsigned Count = PiecesOf(SRecData, Pieces);
  // An uncut record has one piece, whatever OutsidePiece says; the index counts only for a record
  // cut in two.
  const RecordPiece& Piece = Pieces[Count == 1 ? 0 : OutsidePiece];
  // Window code without a page byte goes to page $00, which is rarely in the map.
  const bool NoPage = Rules.Banked && SRecData.Unpaged && InWindow(SRecData.ProcessorAddr + Piece.From);
  const std::string Map = MapText(Rules, NoPage);
  if (Count == 1) {
    // The sum is kept to 32 bits, so an offset that wraps moves addresses down: 0x8000 +
    // 0xFFFFC000 shows as 0x4000.
    const std::uint64_t Image = std::uint32_t{SRecData.LoadAddr + Rules.LoadOffset};
    NoteReason("%s:%llu: record of %s at %s (image address %s) is outside the map %s", Name, At,
               Counted(SRecData.NumBytes, "byte", "bytes").c_str(), HexValue(Written).c_str(), HexValue(Image).c_str(),
               Map.c_str());
    return;
  }
  // A cut is told in 16-bit addresses, so the bits above are dropped before the cut and the
  // piece's start are added: 0x3CBFF0 becomes 0xBFF0, and with 16 bytes before the cut it lies at
  // 0xC000.
  Written &= 0xFFFFu;
  const std::uint64_t Image = std::uint32_t{Piece.LoadAddr + Rules.LoadOffset};
  NoteReason("%s:%llu: record of %s at %s, cut at %s: its %s from %s (image address %s) %s outside the map %s", Name,
             At, Counted(SRecData.NumBytes, "byte", "bytes").c_str(), HexValue(Written).c_str(),
             HexValue(Written + SRecData.CutBytes).c_str(), Counted(Piece.Bytes, "byte", "bytes").c_str(),
             HexValue(Written + Piece.From).c_str(), HexValue(Image).c_str(), Piece.Bytes == 1 ? "is" : "are",
             Map.c_str());
}

// The reason of a record shorter than its count byte asks: the count, and
// what the record holds; or, for a count below what the address and the
// checksum take, what the record type needs.
void NoteShortRecord(const char* Name, unsigned long long At, std::string_view Token, std::uint64_t Length)
{
  // The type and the count take four characters; with fewer, the pair at index 2 cannot be
  // decoded.
  if (Length < 4) {
    NoteReason("%s:%llu: record of %s has no byte count", Name, At, Counted(Length, "character", "characters").c_str());
    return;
  }
  const unsigned Count = DecodeHexPair(Token.data() + 2);
  // An S2 record of a banked file carries its page byte among the address bytes.
  const unsigned Needed = RecordAddressBytes(Token[1]) + 1;
  if (Count < Needed) {
    NoteReason("%s:%llu: byte count $%02X is below the %u bytes of an S%c record's address and checksum", Name, At,
               Count, Needed, Token[1]);
    return;
  }
  // What follows the count is told in whole pairs: "S1130000" asks for 19 bytes and holds (8 - 4)
  // / 2 = 2.
  NoteReason("%s:%llu: byte count $%02X asks for %u bytes, the record holds %llu", Name, At, Count, Count,
             static_cast<unsigned long long>((Length - 4) / 2));
}

// The same for an Intel HEX record.
void NoteShortHexRecord(const char* Name, unsigned long long At, std::string_view Token, std::uint64_t Length)
{
  if (Length < HexHeadChars) {
    NoteReason("%s:%llu: record of %s has no byte count, address and type", Name, At,
               Counted(Length, "character", "characters").c_str());
    return;
  }
  // This count covers data bytes alone and may be 0, so it has no least value to check, unlike an
  // S-record's.
  const unsigned Count = DecodeHexPair(Token.data() + 1);
  NoteReason("%s:%llu: byte count $%02X asks for %u data bytes, the record holds %llu", Name, At, Count, Count,
             static_cast<unsigned long long>((Length - HexHeadChars) / 2));
}

}  // namespace

void NoteRecordRefusal(unsigned Error, std::string_view Token, std::uint64_t Length, std::uint64_t Line,
                       const LoadRules& Rules, const SRecDataRec& SRecData, const TokenOutcome& Outcome,
                       InputFormat Format)
{
  const char* Name = ShownName(Rules.Name);
  const unsigned long long At = Line;
  const bool Hex = Format == InputFormat::IntelHex;
  switch (Error) {
  case ErrNotInMap:
    // An Intel HEX record's own text lacks the base set by an earlier record, so its full address
    // comes from Outcome; an S-record's is read from the token.
    NoteOutsideMap(Name, At, Hex ? Outcome.Written : WrittenAddress(Token), Rules, SRecData, Outcome.OutsidePiece);
    return;
  case ErrBankAddress:
    NoteReason("%s:%llu: %s", Name, At, BankRefusalText(SRecData.Refusal, Rules.Banks).c_str());
    return;
  case ErrShortRecord:
    if (Hex)
      NoteShortHexRecord(Name, At, Token, Length);
    else
      NoteShortRecord(Name, At, Token, Length);
    return;
  case ErrMalformedRecord:
    NoteReason("%s:%llu: not an %s or malformed (%s)", Name, At, Hex ? "Intel HEX record" : "S-record",
               Counted(Length, "character", "characters").c_str());
    return;
  case ErrChecksum: {
    std::uint8_t Found, Right;
    ChecksumOf(Token, Hex, Found, Right);
    NoteReason("%s:%llu: checksum $%02X should be $%02X", Name, At, unsigned{Found}, unsigned{Right});
    return;
  }
  // Any other code has no figures to add and gets its general message with the place.
  default:
    NoteReason("%s:%llu: %s", Name, At, MessageOf(Error).c_str());
    return;
  }
}
