// The S-record codec: one token decoded into a record, linear or banked,
// and image blocks written back as record lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "codec/RecordTypes.h"
#include "pages/PageLayout.h"
#include "pages/ProcessorPages.h"

enum : std::uint8_t {
  RecTypeNone = 0,    // not an S-record, or a record that carries no data or end
  RecTypeData = 1,    // S1, S2 or S3 (banked: S1 or S2)
  RecTypeEnd = 2,     // S7, S8 or S9
  RecTypeHeader = 3,  // S0
};

// Why the banked reader refused a record.
enum class BankFault : std::uint8_t {
  None,
  S3Record,        // a banked file has no 32-bit records
  PageOutsideMap,  // an S2 record's page byte names a page outside the map
  OutsideWindow,   // an S2 record of a page, at an address outside the window $8000-$BFFF
  NoPage,          // a processor address no rule puts on a page (below $4000 without -win)
  PastTop,         // a record of processor addresses whose bytes run past $FFFF
  PastPages,       // an Intel HEX or ELF address from $1000000 on: no page and window address
};

// Faults of the kind of a record, refused even under -crop: its data would be lost.
inline bool KindRefusal(BankFault Fault)
{
  return Fault == BankFault::S3Record || Fault == BankFault::PastPages;
}

struct BankRefusal {
  BankFault Fault;
  std::uint32_t Page;     // the page byte, for PageOutsideMap and OutsideWindow
  std::uint32_t Address;  // the refused address as the record gives it (a cut record: its piece's)
};

// What the reader could tell of the -strict check of a data record it read
// whole at once: nothing (it read pair by pair), or the checksum's verdict.
enum class WholeCheck : std::uint8_t { NotChecked, Good, BadChecksum };

// One decoded record. Only the first NumBytes bytes of Data are meaningful.
// A banked S1 record that runs past the end of the quarter $0000-$3FFF,
// $4000-$7FFF or $8000-$BFFF is cut there: its first CutBytes bytes go to
// LoadAddr, the rest to CutLoadAddr, each placed by its own first address.
struct SRecDataRec {
  std::uint8_t RecType;
  std::uint8_t NumBytes;
  std::uint32_t LoadAddr;
  std::uint8_t Data[255];
  bool DataHex;           // a data record's data characters were all hex digits
  unsigned DataSum;       // and the sum of its data bytes
  unsigned HeadSum;       // the sum of its count and address bytes
  WholeCheck Checked;     // what the reader settled of CheckStrictRecord's verdict
  std::uint8_t CutBytes;  // 0: the record is one piece
  std::uint32_t CutLoadAddr;
  std::uint8_t RefusedPieces;  // banked: the pieces no page holds, bit 0 the first, bit 1 the rest
  BankRefusal Refusal;         // why the banked reader refused the record
  // Banked: the record names its bytes by processor address (S1, or S2 of
  // page $00), from ProcessorAddr on; else by page and window address.
  bool Unpaged;
  std::uint32_t ProcessorAddr;
  // Banked: its bytes that the map's own rule put on the page of $4000-$7FFF
  // (no -lfp or -win range covers them), counted only where the map's pages
  // do not end at $3F.
  std::uint8_t DefaultLowBytes;
  // Likewise at $C000-$FFFF, counted only where the map's pages start at
  // $00 and run past $03.
  std::uint8_t DefaultHighBytes;
};

// Decodes the two characters at the cursor into *MemByte and moves the
// cursor on by two. A digit counts c - 48, a to f count 10 to 15, any other
// character c - 55 (so A to F give 10 to 15); nothing is refused.
void GetHexByte(std::uint8_t* MemByte, const char** SRecDataP);

// The largest number of characters a reader ever decodes from a token:
// "S", type, count, four address bytes and 255 data bytes.
constexpr std::size_t MaxDecodedChars = 4 + 8 + 2 * 255;

// A reader fills SRecData from one token. A token longer than what its
// count byte asks for may be handed over cut to its first MaxDecodedChars
// characters or more; the result is the same. Readers print nothing: the
// load echoes a refused token.
using SRecReader = unsigned (*)(SRecDataRec& SRecData, std::string_view SRec);

// Linear reader: S1, S2 and S3 records at the addresses they carry.
// Returns 0, or ErrShortRecord for a data token shorter than its count byte asks.
[[nodiscard]] unsigned ConvertLinearSRec(SRecDataRec& SRecData, std::string_view SRec);

// The data bytes the count byte of an S1, S2 or S3 token asks for (the
// count less the address and the checksum, in 8 bits); 0 for a token too
// short to hold a count.
std::uint8_t CountedDataBytes(std::string_view SRec);

// What CheckStrictRecord gives a data token the reader has just read into
// SRecData without a fault, found from what the reader decoded: 0,
// ErrMalformedRecord or ErrChecksum.
[[nodiscard]] unsigned CheckReadRecord(std::string_view SRec, const SRecDataRec& SRecData);

// The address an S1, S2 or S3 token carries, as written (an S2 record of a
// banked file: page byte and window address); 0 for a token too short.
std::uint32_t WrittenAddress(std::string_view SRec);

// The pages a banked file is read against: NumBanks pages from PPAGEBase,
// and the page of each processor address (-win, -lfp and the defaults).
struct BankRules {
  std::uint32_t PPAGEBase;
  std::uint32_t NumBanks;
  ProcessorPages Pages;
};

// Banked reader: S1 at processor addresses, S2 with a page byte; the
// address becomes a linear paged address of the map of Banks.NumBanks pages
// from Banks.PPAGEBase, a processor address (S1, S2 of page $00) on the page
// Banks.Pages gives it. Returns 0, ErrBankAddress for an address that no
// page holds (and for any S3 record), with Refusal saying why, or
// ErrShortRecord for a short token. A cut S1 record with a piece no page
// holds is refused with its data decoded, RefusedPieces naming the piece.
[[nodiscard]] unsigned ReadBankedSRec(const BankRules& Banks, SRecDataRec& SRecData, std::string_view SRec);

// The banked placement of a record decoded from another format (Intel
// HEX, ELF), its NumBytes data bytes already in Data: a first address
// below $10000 is a processor address (as S1, cut at its quarter), one to
// $FFFFFF a page and window address with the page in bits 16-23 (as S2),
// any higher one refused (PastPages). Returns what ReadBankedSRec does.
[[nodiscard]] unsigned PlaceBankedAddress(const BankRules& Banks, SRecDataRec& SRecData, std::uint32_t Address);

// The place of a page and window address of another format (from $10000,
// the page in bits 16-23) in the map of Banks: a refusal of BankFault::None
// with LoadAddr set, or why it has none (PastPages from $1000000,
// PageOutsideMap, OutsideWindow).
BankRefusal PagedPlace(const BankRules& Banks, std::uint32_t Address, std::uint32_t& LoadAddr);

// The first addresses that an S1 and an S2 record cannot carry.
inline constexpr std::uint32_t S1AddressLimit = 0x10000;
inline constexpr std::uint32_t S2AddressLimit = 0x1000000;

// The line that ends every S-record file written, with no line break after it.
inline constexpr std::string_view SRecTerminator = "S9030000FC";

// Room the writers below need for one block: two S3 lines of a 251-byte block.
constexpr std::size_t MaxRecordChars = std::size_t{2} * (4 + 8 + 2 * 250 + 2 + 2);

// One S-record line of type Type (the data records '1', '2' and '3', the
// header '0', the terminators '7', '8' and '9') into Out, ending in CR LF: "S", the type, the count, the address,
// the data and the checksum as digits. Returns the end.
template <char Type>
char* PutSRecord(char* Out, std::uint32_t Address, const std::uint8_t* Data, std::uint8_t Count);

// The characters PutSRecord writes.
constexpr std::size_t SRecordChars(char Type, std::size_t Count)
{
  return 2 + 2 + 2 * std::size_t{RecordAddressBytes(Type)} + 2 * Count + 2 + 2;
}

// The linear writer: the records of one block, each handed to
// Lines.Record<Type>(Address, Data, Count): S1 below $10000, S2 from $10000
// (or from 0 with OnlyS2), S3 from $1000000, where a block of more than 250
// bytes takes two. The one place these choices are made: the text and its
// length are both found by it (output/RecordWriters' TextLines and
// CountedLines).
template <class Lines>
void DumpSRec(Lines& Out, std::uint32_t LoadAddr, std::uint8_t SRecBytes, const std::uint8_t* SRecData, bool OnlyS2)
{
  if (LoadAddr >= S2AddressLimit) {
    // An S3 record holds at most 250 data bytes: a 251-byte block takes two.
    constexpr std::uint8_t MaxS3Bytes = 250;
    if (SRecBytes > MaxS3Bytes) {
      Out.template Record<'3'>(LoadAddr, SRecData, MaxS3Bytes);
      Out.template Record<'3'>(LoadAddr + MaxS3Bytes, SRecData + MaxS3Bytes,
                               static_cast<std::uint8_t>(SRecBytes - MaxS3Bytes));
      return;
    }
    Out.template Record<'3'>(LoadAddr, SRecData, SRecBytes);
  } else if (LoadAddr >= S1AddressLimit || OnlyS2) {
    Out.template Record<'2'>(LoadAddr, SRecData, SRecBytes);
  } else {
    Out.template Record<'1'>(LoadAddr, SRecData, SRecBytes);
  }
}

// The banked writer: the S2 record of one block, page LoadAddr >> 14,
// window address (LoadAddr & $3FFF) + $8000. Pages above $FF keep their
// low 8 bits.
template <class Lines>
void DumpBankedSRec(Lines& Out, std::uint32_t LoadAddr, std::uint8_t SRecBytes, const std::uint8_t* SRecData)
{
  Out.template Record<'2'>(((PageOf(LoadAddr) & MaxPage) << 16) | WindowAddrOf(LoadAddr), SRecData, SRecBytes);
}

// Upper-case hexadecimal digits with leading zeros; each returns the end.
char* PutHex8(char* Out, std::uint32_t Value);   // 2 digits
char* PutHex16(char* Out, std::uint32_t Value);  // 4 digits
char* PutHex32(char* Out, std::uint32_t Value);  // 8 digits
