// What one token of an input file does to the image, the same whether the
// file is read as a stream or in pieces on several threads: the -strict
// check, the reader, the map test, and the data written. Everything it
// depends on is handed to it in LoadRules, so that it reads no setting.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "Errors.h"
#include "Utils.h"
#include "codec/IntelHex.h"
#include "codec/StrictCheck.h"
#include "image/ImageStore.h"

// The format of an input file. An ELF file is told by its first four
// bytes; a text file by its first token: an Intel HEX file's begins with
// ":", anything else is read as S-records.
enum class InputFormat : std::uint8_t { Undecided, SRecords, IntelHex, Elf };

inline InputFormat FormatOfFirstToken(std::string_view Token)
{
  return !Token.empty() && Token[0] == ':' ? InputFormat::IntelHex : InputFormat::SRecords;
}

class HexBaseIndex;

// How the tokens of one input file are read and placed.
struct LoadRules {
  bool Banked;               // the banked reader, else the linear one
  BankRules Banks;           // the pages, for the banked reader
  std::uint32_t LoadOffset;  // added to every data record's address
  std::uint32_t MapStart;
  std::uint32_t MapEnd;
  bool Strict;                                        // -strict: every token checked first
  bool Echo;                                          // echo the token of a record outside the map
  std::FILE* Console;                                 // where refused tokens are echoed
  bool Crop = false;                                  // -crop: data outside the map is left out, not refused
  bool CheckTokens = true;                            // without -strict, still check every token (for the warnings)
  const char* Name = "";                              // the file, as the user named it
  const std::vector<ImageRange>* Excludes = nullptr;  // -exclude: bytes written there are counted
  InputFormat Format = InputFormat::Undecided;        // Undecided: the first token tells
  const HexBaseIndex* HexBases = nullptr;             // Intel HEX read in pieces: the base at each place
};

// What placing one token met besides its code.
struct TokenOutcome {
  bool Echo = false;           // the token is printed before the message
  unsigned Check = ErrNone;    // CheckStrictRecord's code, when the token was checked
  std::uint32_t LeftOut = 0;   // data bytes -crop left out
  std::uint32_t Placed = 0;    // data bytes written into the image
  std::uint32_t Excluded = 0;  // of them, bytes in -exclude ranges
  unsigned OutsidePiece = 0;   // for ErrNotInMap: the piece that lies outside the map (0 or 1)
  std::uint32_t Written = 0;   // Intel HEX: the address of the run of bytes refused
};

// True for a token that begins as an S-record does: "S" and a digit.
inline bool LooksLikeRecord(std::string_view Token)
{
  return Token.size() >= 2 && Token[0] == 'S' && Token[1] >= '0' && Token[1] <= '9';
}

// How many of Bytes image bytes from address From lie in the ranges.
inline std::uint32_t ExcludedBytes(const std::vector<ImageRange>& Ranges, std::uint64_t From, std::size_t Bytes)
{
  std::uint64_t In = 0;
  for (const ImageRange& Range : Ranges) {
    const std::uint64_t Low = std::max<std::uint64_t>(From, Range.Start);
    const std::uint64_t High = std::min<std::uint64_t>(From + Bytes, std::uint64_t{Range.End} + 1);
    In += High > Low ? High - Low : 0;
  }
  return static_cast<std::uint32_t>(In);
}

// One piece of a decoded data record: the bytes from Data[From] on that go
// to one place of the image, before the load offset.
struct RecordPiece {
  std::uint32_t LoadAddr;
  std::size_t From;
  std::size_t Bytes;
  bool Refused;  // on no page: -crop leaves it out
};

// The pieces of a decoded data record: one, or two for a cut S1 record.
inline unsigned PiecesOf(const SRecDataRec& SRecData, RecordPiece (&Pieces)[2])
{
  if (SRecData.CutBytes == 0) {
    Pieces[0] = RecordPiece{SRecData.LoadAddr, 0, SRecData.NumBytes, false};
    return 1;
  }
  Pieces[0] = RecordPiece{SRecData.LoadAddr, 0, SRecData.CutBytes, (SRecData.RefusedPieces & 1) != 0};
  Pieces[1] = RecordPiece{SRecData.CutLoadAddr, SRecData.CutBytes, std::size_t{SRecData.NumBytes} - SRecData.CutBytes,
                          (SRecData.RefusedPieces & 2) != 0};
  return 2;
}

// The image offsets [From, To) of a piece's bytes that lie in the map, each
// bound computed exactly (no wrap-around at 2^32); From >= To when none do.
// Whole tells whether every byte lies in the map.
struct PieceInMap {
  std::uint64_t Start;  // the piece's address, moved by the load offset
  std::uint64_t From;
  std::uint64_t To;
  bool Whole;
};

inline PieceInMap InMap(const LoadRules& Rules, std::size_t ImageSize, const RecordPiece& Piece)
{
  const std::uint32_t LoadAddr = Piece.LoadAddr + Rules.LoadOffset;
  const std::uint64_t End = std::uint64_t{LoadAddr} + Piece.Bytes;
  const std::uint64_t Limit = std::min(std::uint64_t{Rules.MapEnd} + 1, std::uint64_t{Rules.MapStart} + ImageSize);
  const std::uint64_t From = std::max<std::uint64_t>(LoadAddr, Rules.MapStart);
  const std::uint64_t To = std::min(End, Limit);
  return PieceInMap{LoadAddr, From, To, LoadAddr >= Rules.MapStart && End <= Limit};
}

// Writes the pieces of a decoded data record that lie in the map, after
// every piece has passed the map test (or, with -crop, trimmed to the map).
template <class Writer>
[[nodiscard]] unsigned PlacePieces(const LoadRules& Rules, std::size_t ImageSize, const SRecDataRec& SRecData,
                                   Writer&& Write, TokenOutcome& Outcome)
{
  RecordPiece Pieces[2];
  PieceInMap Spans[2];
  const unsigned Count = PiecesOf(SRecData, Pieces);
  for (unsigned I = 0; I < Count; ++I) {
    Spans[I] = InMap(Rules, ImageSize, Pieces[I]);
    if (!Spans[I].Whole && !Rules.Crop && !Pieces[I].Refused) {
      Outcome.Echo = Rules.Echo;
      Outcome.OutsidePiece = I;
      return ErrNotInMap;
    }
  }
  for (unsigned I = 0; I < Count; ++I) {
    const RecordPiece& Piece = Pieces[I];
    const PieceInMap& Span = Spans[I];
    if (Piece.Refused || Span.From >= Span.To) {
      Outcome.LeftOut += static_cast<std::uint32_t>(Piece.Bytes);
      continue;
    }
    const std::size_t Bytes = static_cast<std::size_t>(Span.To - Span.From);
    Outcome.LeftOut += static_cast<std::uint32_t>(Piece.Bytes - Bytes);
    Outcome.Placed += static_cast<std::uint32_t>(Bytes);
    if (Rules.Excludes != nullptr)
      Outcome.Excluded += ExcludedBytes(*Rules.Excludes, Span.From, Bytes);
    const std::uint8_t* Data = SRecData.Data + Piece.From + (Span.From - Span.Start);
    if (unsigned Error = Write(static_cast<std::size_t>(Span.From - Rules.MapStart), Data, Bytes))
      return Error;
  }
  return ErrNone;
}

// What follows the reading of a data record into SRecData, which gave
// ReadError: the record placed, or refused, or left out by -crop (then
// RefusedBytes() is what a wholly refused record held).
template <class Writer, class Counted>
[[nodiscard]] unsigned PlaceRead(const LoadRules& Rules, std::size_t ImageSize, const SRecDataRec& SRecData,
                                 unsigned ReadError, Counted&& RefusedBytes, Writer&& Write, TokenOutcome& Outcome)
{
  if (ReadError != ErrNone) {
    // A banked address that no page of the map holds: the record (or the
    // piece of a cut one) lies outside, and -crop leaves it out.
    if (ReadError != ErrBankAddress || !Rules.Crop || KindRefusal(SRecData.Refusal.Fault))
      return ReadError;
    Outcome.Echo = false;
    if (SRecData.CutBytes == 0) {
      Outcome.LeftOut += RefusedBytes();
      return ErrNone;
    }
    return PlacePieces(Rules, ImageSize, SRecData, Write, Outcome);
  }
  Outcome.Echo = false;
  if (SRecData.RecType != RecTypeData)
    return ErrNone;
  if (SRecData.CutBytes != 0 || Rules.Crop)
    return PlacePieces(Rules, ImageSize, SRecData, Write, Outcome);
  // A whole record, placed or refused at once.
  const PieceInMap Span = InMap(Rules, ImageSize, RecordPiece{SRecData.LoadAddr, 0, SRecData.NumBytes, false});
  if (!Span.Whole) {
    Outcome.Echo = Rules.Echo;
    return ErrNotInMap;
  }
  Outcome.Placed += SRecData.NumBytes;
  if (Rules.Excludes != nullptr && !Rules.Excludes->empty())
    Outcome.Excluded += ExcludedBytes(*Rules.Excludes, Span.From, SRecData.NumBytes);
  return Write(static_cast<std::size_t>(Span.From - Rules.MapStart), SRecData.Data, std::size_t{SRecData.NumBytes});
}

// 0, or the code that ends the load. Outcome.Echo says whether the token is
// to be printed before the message: always for a refusal of -strict or of
// the reader, for a record outside the map only when Rules.Echo is set.
// Write(Offset, Data, Bytes) places the data at an image offset and returns
// 0 or the code that ends the load (ErrOutOfMemory when no memory can be had).
template <class Writer>
[[nodiscard]] unsigned PlaceToken(std::string_view Token, const LoadRules& Rules, std::size_t ImageSize,
                                  SRecDataRec& SRecData, StrictFileState& Strict, Writer&& Write, TokenOutcome& Outcome)
{
  Outcome = TokenOutcome{};
  Outcome.Echo = true;
  if (Rules.Strict) {
    if ((Outcome.Check = CheckStrictRecord(Token)) != ErrNone)
      return Outcome.Check;
    Strict.Saw(Token);
  }
  const unsigned ReadError =
      Rules.Banked ? ReadBankedSRec(Rules.Banks, SRecData, Token) : ConvertLinearSRec(SRecData, Token);
  // Without -strict, the same test for the warnings: for a data record from
  // what the reader decoded, as the whole test would cost a second reading.
  if (!Rules.Strict && Rules.CheckTokens)
    Outcome.Check = ReadError == ErrNone && SRecData.RecType == RecTypeData ? CheckReadRecord(Token, SRecData)
                                                                            : CheckStrictRecord(Token);
  return PlaceRead(
      Rules, ImageSize, SRecData, ReadError, [Token] { return CountedDataBytes(Token); }, Write, Outcome);
}

// The record type an Intel HEX record counts as: data, the end, or
// neither (the address records, and tokens that are no record).
inline std::uint8_t HexRecordKind(const HexRecord& Hex)
{
  if (!Hex.IsRecord)
    return RecTypeNone;
  return Hex.Type == HexTypeData ? RecTypeData : Hex.Type == HexTypeEnd ? RecTypeEnd : RecTypeNone;
}

// One run of an Intel HEX data record as a record of its own: at its
// address in linear input; in banked input by PlaceBankedAddress.
template <class Writer>
[[nodiscard]] unsigned PlaceHexSpan(const LoadRules& Rules, std::size_t ImageSize, const HexRecord& Hex,
                                    const HexSpan& Span, SRecDataRec& SRecData, Writer&& Write, TokenOutcome& Outcome)
{
  SRecData.RecType = RecTypeData;
  SRecData.NumBytes = static_cast<std::uint8_t>(Span.Bytes);
  std::memcpy(SRecData.Data, Hex.Data + Span.From, Span.Bytes);
  SRecData.LoadAddr = Span.Address;
  SRecData.CutBytes = 0;
  SRecData.Unpaged = false;
  SRecData.DefaultLowBytes = 0;
  SRecData.DefaultHighBytes = 0;
  Outcome.Written = Span.Address;
  const unsigned ReadError = Rules.Banked ? PlaceBankedAddress(Rules.Banks, SRecData, Span.Address) : ErrNone;
  return PlaceRead(
      Rules, ImageSize, SRecData, ReadError, [&Span] { return static_cast<std::uint32_t>(Span.Bytes); }, Write,
      Outcome);
}

// PlaceToken for a token of an Intel HEX file, with Base the file's
// address state before it: 02 and 04 records set it, 03 and 05 are
// skipped, and a data record goes in as one or two runs (HexSpansOf).
template <class Writer>
[[nodiscard]] unsigned PlaceHexToken(std::string_view Token, const LoadRules& Rules, std::size_t ImageSize,
                                     SRecDataRec& SRecData, HexBase& Base, StrictFileState& Strict, Writer&& Write,
                                     TokenOutcome& Outcome)
{
  Outcome = TokenOutcome{};
  Outcome.Echo = true;
  SRecData.RecType = RecTypeNone;
  if (Rules.Strict && (Outcome.Check = CheckStrictHexRecord(Token)) != ErrNone)
    return Outcome.Check;
  HexRecord Hex;
  const unsigned ReadError = ReadHexRecord(Token, Hex);
  if (Rules.Strict)
    Strict.SawHex(Hex.Type);
  else if (Rules.CheckTokens)
    Outcome.Check = ReadError == ErrNone && Hex.Checked != WholeCheck::NotChecked
                        ? (Hex.Checked == WholeCheck::Good ? ErrNone : ErrChecksum)
                        : CheckStrictHexRecord(Token);
  if (ReadError != ErrNone)
    return ReadError;
  Outcome.Echo = false;
  const std::uint8_t Kind = HexRecordKind(Hex);
  if (Kind != RecTypeData) {
    (void)Base.Take(Hex);
    SRecData.RecType = Kind;
    return ErrNone;
  }
  HexSpan Spans[2];
  const unsigned Count = HexSpansOf(Base, Hex, Spans);
  unsigned DefaultLow = 0;
  unsigned DefaultHigh = 0;
  for (unsigned I = 0; I < Count; ++I) {
    Outcome.Echo = true;
    if (unsigned Error = PlaceHexSpan(Rules, ImageSize, Hex, Spans[I], SRecData, Write, Outcome))
      return Error;
    DefaultLow += SRecData.DefaultLowBytes;
    DefaultHigh += SRecData.DefaultHighBytes;
  }
  // The record as a whole, for the report.
  SRecData.NumBytes = Hex.Count;
  SRecData.DefaultLowBytes = static_cast<std::uint8_t>(DefaultLow);
  SRecData.DefaultHighBytes = static_cast<std::uint8_t>(DefaultHigh);
  return ErrNone;
}
