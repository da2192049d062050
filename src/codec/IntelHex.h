// The Intel HEX codec: one token ":LLAAAATT<data>CC" decoded into a
// record, its -strict test, and the address state its extended address
// records set. The loader places the data (load/TokenPlacement.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Utils.h"
#include "codec/FastHex.h"

// The record types.
enum : std::uint8_t {
  HexTypeData = 0x00,
  HexTypeEnd = 0x01,
  HexTypeSegment = 0x02,       // extended segment address: base = value * 16
  HexTypeStartSegment = 0x03,  // start segment address: skipped
  HexTypeLinear = 0x04,        // extended linear address: base = value * $10000
  HexTypeStartLinear = 0x05,   // start linear address: skipped
};

// The longest Intel HEX record: ":", five head bytes and 255 data bytes, as pairs.
inline constexpr std::size_t MaxHexRecordChars = 1 + 2 * (5 + 255);

// The head of a record: ":", the count, the address and the type.
inline constexpr std::size_t HexHeadChars = 9;

// True for a token that begins as an Intel HEX record does: ":" and a hex digit.
inline bool LooksLikeHexRecord(std::string_view Token)
{
  return Token.size() >= 2 && Token[0] == ':' && HexDigitFlags[static_cast<unsigned char>(Token[1])] != 0;
}

// One decoded Intel HEX token.
struct HexRecord {
  bool IsRecord;         // ":" and a hex digit; else nothing else is set
  std::uint8_t Count;    // LL: the data bytes
  std::uint16_t Offset;  // AAAA
  std::uint8_t Type;     // TT
  std::uint8_t Data[255];
  WholeCheck Checked;  // what the reading settled of CheckStrictHexRecord's verdict
};

// Fills Record from Token: 0, or ErrShortRecord for a record shorter than
// its head (9 characters) or, for types 00, 02 and 04, than its head and
// the data pairs LL asks for (the checksum pair is not required).
// Characters after the checksum are not read; the data of other types is
// not decoded. As for S-records, a non-hex character decodes by the lax
// rule of DecodeHexPair.
[[nodiscard]] unsigned ReadHexRecord(std::string_view Token, HexRecord& Record);

// 0 for a well-formed record with a right checksum: ":", an even number of
// hex digits, LL equal to the data bytes, a type 00 to 05, two data bytes
// for 02 and 04, none for 01; else ErrMalformedRecord. Then ErrChecksum
// unless all bytes of the record add up to 0 modulo 256.
[[nodiscard]] unsigned CheckStrictHexRecord(std::string_view Token);

// The address state of an Intel HEX file: the latest 02 or 04 record's
// base, 0 (the 04 rule) before either.
struct HexBase {
  std::uint32_t Base = 0;
  bool Segment = false;  // set by an 02 record: addresses wrap within 64 KiB

  // Sets the base from a record of type 02 or 04 with at least two data
  // bytes (the value is the first two); false for any other record.
  bool Take(const HexRecord& Record)
  {
    if ((Record.Type != HexTypeSegment && Record.Type != HexTypeLinear) || Record.Count < 2)
      return false;
    const std::uint32_t Value = std::uint32_t{Record.Data[0]} << 8 | Record.Data[1];
    Segment = Record.Type == HexTypeSegment;
    Base = Segment ? Value << 4 : Value << 16;
    return true;
  }
};

// One run of a data record's bytes at consecutive addresses.
struct HexSpan {
  std::uint32_t Address;  // the first byte's address
  std::size_t From;       // its place among the record's data
  std::size_t Bytes;
};

// The spans of a data record under Base: one, or two where an 02 base
// makes the offset wrap past $FFFF. An 04 base's addresses run on (past
// $FFFFFFFF they lie outside every map).
inline unsigned HexSpansOf(const HexBase& Base, const HexRecord& Record, HexSpan (&Spans)[2])
{
  const std::size_t Count = Record.Count;
  if (!Base.Segment || std::size_t{Record.Offset} + Count <= 0x10000) {
    Spans[0] = HexSpan{Base.Base + Record.Offset, 0, Count};
    return 1;
  }
  const std::size_t First = 0x10000 - std::size_t{Record.Offset};
  Spans[0] = HexSpan{Base.Base + Record.Offset, 0, First};
  Spans[1] = HexSpan{Base.Base, First, Count - First};
  return 2;
}
