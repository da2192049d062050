#include "Utils.h"

#include <cstring>

#include "Errors.h"
#include "codec/FastHex.h"
#include "codec/RecordTypes.h"
#include "pages/PageLayout.h"

namespace {

inline char* PutByte(char* Out, std::uint8_t Byte)
{
  const std::uint16_t Digits = HexPairWord(Byte);
  std::memcpy(Out, &Digits, 2);
  return Out + 2;
}

// Address bytes of a data record's type (S1 2, S2 3, S3 4); a token too
// short for a type counts as S1.
unsigned AddressBytesOf(char Type)
{
  const unsigned Bytes = RecordAddressBytes(Type);
  return Bytes != 0 ? Bytes : 2;
}

// Token length a data record needs: "S", type, count, address and data
// pairs; the checksum is never read.
inline std::size_t NeededChars(unsigned AddrBytes, std::uint8_t NumBytes)
{
  return 4 + 2 * static_cast<std::size_t>(AddrBytes) + 2 * static_cast<std::size_t>(NumBytes);
}

// Classifies a token that is not a data record. Returns true when it is not
// one (RecType set), false for a data record type character.
bool ClassifyOther(SRecDataRec& SRecData, std::string_view SRec)
{
  if (SRec.empty() || SRec[0] != 'S') {
    SRecData.RecType = RecTypeNone;
    return true;
  }
  char Type = SRec.size() > 1 ? SRec[1] : '\0';
  switch (Type) {
  case '0':
    SRecData.RecType = RecTypeHeader;
    return true;
  case '7':
  case '8':
  case '9':
    SRecData.RecType = RecTypeEnd;
    return true;
  case '1':
  case '2':
  case '3':
    return false;
  default:
    // S4 (reserved), S5 and S6 (record counts), a lone "S" and any other
    // character: nothing to place, skipped like a word that is no record.
    SRecData.RecType = RecTypeNone;
    return true;
  }
}

// Decodes the count byte of a data token into NumBytes (the count less the
// address bytes and the checksum, in 8 bits) and leaves the cursor on the
// address. ErrShortRecord when the token is too short for what the count asks.
[[nodiscard]] unsigned ReadCount(std::string_view SRec, unsigned AddrBytes, std::uint8_t& NumBytes, const char*& Cursor)
{
  if (SRec.size() < 4)
    return ErrShortRecord;
  Cursor = SRec.data() + 2;
  std::uint8_t Count;
  GetHexByte(&Count, &Cursor);
  NumBytes = static_cast<std::uint8_t>(Count - AddrBytes - 1);
  return SRec.size() < NeededChars(AddrBytes, NumBytes) ? ErrShortRecord : ErrNone;
}

// The head of a data token as a reader takes it: its data bytes, its
// address bytes, and where its data stand. A token of exactly the length
// its count byte gives, all hex digits, is decoded whole at once (Whole,
// with the sum of its bytes); any other is read pair by pair from Cursor.
struct RecordHead {
  std::uint8_t NumBytes;
  const std::uint8_t* Address;  // AddrBytes of them, the most significant first
  bool Whole;
  unsigned Sum;        // Whole: the sum of every byte from the count to the checksum
  const char* Cursor;  // not Whole: the data pairs
  std::uint8_t Bytes[256];
};

[[nodiscard]] unsigned ReadHead(std::string_view SRec, unsigned AddrBytes, RecordHead& Head)
{
  if (SRec.size() >= 4) {
    const unsigned Count = DecodeHexPair(SRec.data() + 2);
    Head.Whole = Count >= AddrBytes + 1 && SRec.size() == 4 + 2 * std::size_t{Count} &&
                 DecodeHexRun(SRec.data() + 2, Count + 1, Head.Bytes, Head.Sum);
    if (Head.Whole) {
      Head.NumBytes = static_cast<std::uint8_t>(Count - AddrBytes - 1);
      Head.Address = Head.Bytes + 1;
      return ErrNone;
    }
  }
  if (unsigned Error = ReadCount(SRec, AddrBytes, Head.NumBytes, Head.Cursor))
    return Error;
  for (unsigned I = 0; I < AddrBytes; ++I)
    GetHexByte(&Head.Bytes[1 + I], &Head.Cursor);
  Head.Bytes[0] = DecodeHexPair(SRec.data() + 2);
  Head.Address = Head.Bytes + 1;
  return ErrNone;
}

// The data of a token whose head was read, and what the check of the whole
// token can be settled from it.
void DecodeData(SRecDataRec& SRecData, const RecordHead& Head, unsigned AddrBytes)
{
  if (Head.Whole) {
    std::memcpy(SRecData.Data, Head.Address + AddrBytes, Head.NumBytes);
    SRecData.Checked = (Head.Sum & 0xFFu) == 0xFFu ? WholeCheck::Good : WholeCheck::BadChecksum;
    return;
  }
  SRecData.Checked = WholeCheck::NotChecked;
  SRecData.HeadSum = Head.Bytes[0];
  for (unsigned I = 0; I < AddrBytes; ++I)
    SRecData.HeadSum += Head.Address[I];
  SRecData.DataHex = DecodeHexPairs(Head.Cursor, SRecData.NumBytes, SRecData.Data, SRecData.DataSum);
}

[[nodiscard]] unsigned Refuse(SRecDataRec& SRecData, BankFault Fault, std::uint32_t Page, std::uint32_t Address)
{
  SRecData.Refusal = BankRefusal{Fault, Page, Address};
  SRecData.RefusedPieces = 1;
  return ErrBankAddress;
}

// A processor address A (of an S1 record, or an S2 record of page $00) on
// the page the rules give it (ProcessorPages::Place). A piece on no page
// refuses the record; the data of a cut record is decoded even then, for
// -crop to keep its other piece.
[[nodiscard]] unsigned PlaceProcessorAddr(const ProcessorPages& Pages, std::uint32_t A, bool Cuts,
                                          SRecDataRec& SRecData, const RecordHead* Head, unsigned AddrBytes)
{
  const ProcessorPlacement Place = Pages.Place(A, SRecData.NumBytes, Cuts);
  SRecData.DefaultLowBytes = static_cast<std::uint8_t>(Place.DefaultLowBytes);
  SRecData.DefaultHighBytes = static_cast<std::uint8_t>(Place.DefaultHighBytes);
  SRecData.LoadAddr = Place.LoadAddr;
  SRecData.CutBytes = static_cast<std::uint8_t>(Place.FirstBytes);
  SRecData.CutLoadAddr = Place.RestAddr;
  SRecData.RefusedPieces = Place.Refused;
  if (Place.Refused == 0)
    return ErrNone;
  if (Place.FirstBytes == 0)
    return Refuse(SRecData, BankFault::NoPage, 0, A);
  if (Head != nullptr)
    DecodeData(SRecData, *Head, AddrBytes);
  const std::uint32_t Refused = (Place.Refused & 1) != 0 ? A : A + Place.FirstBytes;
  SRecData.Refusal = BankRefusal{Refused > ProcessorTop ? BankFault::PastTop : BankFault::NoPage, 0, Refused};
  return ErrBankAddress;
}

// Common head of a record line: type, count, address bytes.
char* PutHead(char* Out, char Type, std::uint8_t Count, const std::uint8_t* Addr, unsigned AddrBytes, unsigned& Sum)
{
  *Out++ = 'S';
  *Out++ = Type;
  Out = PutByte(Out, Count);
  Sum = Count;
  for (unsigned I = 0; I < AddrBytes; ++I) {
    Out = PutByte(Out, Addr[I]);
    Sum += Addr[I];
  }
  return Out;
}

// Data pairs, the checksum (one's complement of the byte sum) and CR LF.
char* PutTail(char* Out, const std::uint8_t* Data, unsigned Count, unsigned Sum)
{
  Sum += EncodeHexPairs(Data, Count, Out);
  Out = PutByte(Out + 2 * std::size_t{Count}, static_cast<std::uint8_t>(~Sum));
  *Out++ = '\r';
  *Out++ = '\n';
  return Out;
}

}  // namespace

void GetHexByte(std::uint8_t* MemByte, const char** SRecDataP)
{
  *MemByte = DecodeHexPair(*SRecDataP);
  *SRecDataP += 2;
}

unsigned ConvertLinearSRec(SRecDataRec& SRecData, std::string_view SRec)
{
  if (ClassifyOther(SRecData, SRec))
    return ErrNone;
  const unsigned AddrBytes = AddressBytesOf(SRec[1]);
  SRecData.RecType = RecTypeData;
  SRecData.Unpaged = false;
  SRecData.DefaultLowBytes = 0;
  SRecData.DefaultHighBytes = 0;
  RecordHead Head;
  if (unsigned Error = ReadHead(SRec, AddrBytes, Head))
    return Error;
  std::uint32_t Address = 0;
  for (unsigned I = 0; I < AddrBytes; ++I)
    Address = Address * 256u + Head.Address[I];
  SRecData.LoadAddr = Address;
  SRecData.NumBytes = Head.NumBytes;
  SRecData.CutBytes = 0;
  DecodeData(SRecData, Head, AddrBytes);
  return ErrNone;
}

std::uint8_t CountedDataBytes(std::string_view SRec)
{
  if (SRec.size() < 4)
    return 0;
  const char* Cursor = SRec.data() + 2;
  std::uint8_t Count;
  GetHexByte(&Count, &Cursor);
  return static_cast<std::uint8_t>(Count - AddressBytesOf(SRec[1]) - 1);
}

unsigned CheckReadRecord(std::string_view SRec, const SRecDataRec& SRecData)
{
  if (SRecData.Checked != WholeCheck::NotChecked)
    return SRecData.Checked == WholeCheck::Good ? ErrNone : ErrChecksum;
  // Exactly the count's bytes and a checksum after the count, and every
  // character a hex digit: the data the reader checked as it decoded them.
  const unsigned AddrBytes = AddressBytesOf(SRec[1]);
  const std::size_t Count = AddrBytes + std::size_t{SRecData.NumBytes} + 1;
  if (Count > 255 || SRec.size() != 4 + 2 * Count || !SRecData.DataHex ||
      !AllHexDigits(SRec.data() + 2, 1 + AddrBytes) || !AllHexDigits(SRec.data() + SRec.size() - 2, 1))
    return ErrMalformedRecord;
  unsigned Sum = SRecData.HeadSum + SRecData.DataSum;
  Sum += DecodeHexPair(SRec.data() + SRec.size() - 2);
  return (Sum & 0xFFu) == 0xFFu ? ErrNone : ErrChecksum;
}

std::uint32_t WrittenAddress(std::string_view SRec)
{
  const unsigned AddrBytes = AddressBytesOf(SRec.size() > 1 ? SRec[1] : '1');
  if (SRec.size() < 4 + 2 * std::size_t{AddrBytes})
    return 0;
  const char* Cursor = SRec.data() + 4;
  std::uint32_t Address = 0;
  for (unsigned I = 0; I < AddrBytes; ++I) {
    std::uint8_t Byte;
    GetHexByte(&Byte, &Cursor);
    Address = Address * 256u + Byte;
  }
  return Address;
}

unsigned ReadBankedSRec(const BankRules& Banks, SRecDataRec& SRecData, std::string_view SRec)
{
  if (ClassifyOther(SRecData, SRec))
    return ErrNone;
  SRecData.RecType = RecTypeData;
  SRecData.CutBytes = 0;
  SRecData.Unpaged = false;
  SRecData.DefaultLowBytes = 0;
  SRecData.DefaultHighBytes = 0;
  // A banked file has no 32-bit records; dropping one would lose its data.
  if (SRec[1] == '3')
    return Refuse(SRecData, BankFault::S3Record, 0, 0);
  const bool Paged = SRec[1] == '2';
  const unsigned AddrBytes = Paged ? 3 : 2;
  RecordHead Head;
  if (unsigned Error = ReadHead(SRec, AddrBytes, Head))
    return Error;
  // An S2 record's first address byte is its page; $00 is none.
  const std::uint8_t Page = Paged ? Head.Address[0] : 0;
  if (Page != 0 && (Page < Banks.PPAGEBase || Page > Banks.PPAGEBase + Banks.NumBanks - 1u))
    return Refuse(SRecData, BankFault::PageOutsideMap, Page, 0);
  const std::uint32_t A = (std::uint32_t{Head.Address[AddrBytes - 2]} << 8) | Head.Address[AddrBytes - 1];
  SRecData.NumBytes = Head.NumBytes;
  SRecData.Unpaged = Page == 0;
  SRecData.ProcessorAddr = A;
  if (Page != 0) {
    if (!InWindow(A))
      return Refuse(SRecData, BankFault::OutsideWindow, Page, A);
    SRecData.LoadAddr = WindowPlace(Page, A);
  } else if (unsigned Error = PlaceProcessorAddr(Banks.Pages, A, !Paged, SRecData, &Head, AddrBytes)) {
    return Error;
  }
  DecodeData(SRecData, Head, AddrBytes);
  return ErrNone;
}

BankRefusal PagedPlace(const BankRules& Banks, std::uint32_t Address, std::uint32_t& LoadAddr)
{
  if (Address >= S2AddressLimit)
    return BankRefusal{BankFault::PastPages, 0, Address};
  const std::uint32_t Page = Address >> 16;
  const std::uint32_t A = Address & 0xFFFFu;
  if (Page < Banks.PPAGEBase || Page > Banks.PPAGEBase + Banks.NumBanks - 1u)
    return BankRefusal{BankFault::PageOutsideMap, Page, 0};
  if (!InWindow(A))
    return BankRefusal{BankFault::OutsideWindow, Page, A};
  LoadAddr = WindowPlace(Page, A);
  return BankRefusal{BankFault::None, 0, 0};
}

unsigned PlaceBankedAddress(const BankRules& Banks, SRecDataRec& SRecData, std::uint32_t Address)
{
  SRecData.CutBytes = 0;
  SRecData.DefaultLowBytes = 0;
  SRecData.DefaultHighBytes = 0;
  SRecData.Unpaged = Address < S1AddressLimit;
  SRecData.ProcessorAddr = Address;
  if (SRecData.Unpaged)
    return PlaceProcessorAddr(Banks.Pages, Address, true, SRecData, nullptr, 0);
  const BankRefusal Why = PagedPlace(Banks, Address, SRecData.LoadAddr);
  return Why.Fault == BankFault::None ? ErrNone : Refuse(SRecData, Why.Fault, Why.Page, Why.Address);
}

template <char Type>
char* PutSRecord(char* Out, std::uint32_t Address, const std::uint8_t* Data, std::uint8_t Count)
{
  constexpr unsigned AddrBytes = RecordAddressBytes(Type);
  std::uint8_t Addr[4];
  for (unsigned I = 0; I < AddrBytes; ++I)
    Addr[I] = static_cast<std::uint8_t>(Address >> (8 * (AddrBytes - 1 - I)));
  unsigned Sum;
  Out = PutHead(Out, Type, static_cast<std::uint8_t>(Count + AddrBytes + 1), Addr, AddrBytes, Sum);
  return PutTail(Out, Data, Count, Sum);
}

template char* PutSRecord<'1'>(char*, std::uint32_t, const std::uint8_t*, std::uint8_t);
template char* PutSRecord<'2'>(char*, std::uint32_t, const std::uint8_t*, std::uint8_t);
template char* PutSRecord<'3'>(char*, std::uint32_t, const std::uint8_t*, std::uint8_t);
template char* PutSRecord<'0'>(char*, std::uint32_t, const std::uint8_t*, std::uint8_t);
template char* PutSRecord<'7'>(char*, std::uint32_t, const std::uint8_t*, std::uint8_t);
template char* PutSRecord<'8'>(char*, std::uint32_t, const std::uint8_t*, std::uint8_t);
template char* PutSRecord<'9'>(char*, std::uint32_t, const std::uint8_t*, std::uint8_t);

char* PutHex8(char* Out, std::uint32_t Value)
{
  return PutByte(Out, static_cast<std::uint8_t>(Value));
}

char* PutHex16(char* Out, std::uint32_t Value)
{
  Out = PutByte(Out, static_cast<std::uint8_t>(Value >> 8));
  return PutByte(Out, static_cast<std::uint8_t>(Value));
}

char* PutHex32(char* Out, std::uint32_t Value)
{
  Out = PutHex16(Out, Value >> 16);
  return PutHex16(Out, Value);
}
