// What one token of an input file does to the image, the same whether the
// file is read as a stream or in pieces on several threads: the -strict
// check, the reader, the map test, and the data written. Everything it
// depends on is handed to it in LoadRules, so that it reads no setting.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "Errors.h"
#include "StrictCheck.h"
#include "Utils.h"

// How the tokens of one input file are read and placed.
struct LoadRules {
  bool Banked;              // the banked reader, else the linear one
  BankRules Banks;          // the pages, for the banked reader
  std::uint32_t LoadOffset; // added to every data record's address
  std::uint32_t MapStart;
  std::uint32_t MapEnd;
  bool Strict;              // -strict: every token checked first
  bool Echo;                // echo the token of a record outside the map
  std::FILE* Console;       // where refused tokens are echoed
  bool Crop = false;        // -crop: data outside the map is left out, not refused
  bool CheckTokens = true;  // without -strict, still check every token (for the warnings)
  const char* Name = "";    // the file, as the user named it
};

// What placing one token met besides its code.
struct TokenOutcome {
  bool Echo = false;          // the token is printed before the message
  unsigned Check = ErrNone;   // CheckStrictRecord's code, when the token was checked
  std::uint32_t LeftOut = 0;  // data bytes -crop left out
};

// True for a token that begins as an S-record does: "S" and a digit.
inline bool LooksLikeRecord(std::string_view Token)
{
  return Token.size() >= 2 && Token[0] == 'S' && Token[1] >= '0' && Token[1] <= '9';
}

// 0, or the code that ends the load. Outcome.Echo says whether the token is
// to be printed before the message: always for a refusal of -strict or of
// the reader, for a record outside the map only when Rules.Echo is set.
// Write(Offset, Data, Bytes) places the data at an image offset and returns
// 0 or the code that ends the load (ErrOutOfMemory when no memory can be had).
template <class Writer>
[[nodiscard]] unsigned PlaceToken(std::string_view Token, const LoadRules& Rules, std::size_t ImageSize,
                                  SRecDataRec& SRecData, StrictFileState& Strict, Writer&& Write,
                                  TokenOutcome& Outcome)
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
  if (unsigned Error = ReadError) {
    // A banked address that no page of the map holds: the record lies outside.
    if (Error == ErrBankAddress && Rules.Crop && Token[1] != '3') {
      Outcome.Echo = false;
      Outcome.LeftOut = CountedDataBytes(Token);
      return ErrNone;
    }
    return Error;
  }
  Outcome.Echo = false;
  if (SRecData.RecType != RecTypeData)
    return ErrNone;
  const std::uint32_t LoadAddr = SRecData.LoadAddr + Rules.LoadOffset;
  // Exact bounds, no wrap-around: every byte of the record lies in the map.
  const std::uint64_t RecordEnd = std::uint64_t{LoadAddr} + SRecData.NumBytes;
  const std::uint64_t MapLimit = std::min(std::uint64_t{Rules.MapEnd} + 1, std::uint64_t{Rules.MapStart} + ImageSize);
  if (LoadAddr < Rules.MapStart || RecordEnd > MapLimit) {
    if (!Rules.Crop) {
      Outcome.Echo = Rules.Echo;
      return ErrNotInMap;
    }
    // Only the bytes inside the map are written.
    const std::uint64_t From = std::max<std::uint64_t>(LoadAddr, Rules.MapStart);
    const std::uint64_t To = std::min(RecordEnd, MapLimit);
    if (From >= To) {
      Outcome.LeftOut = SRecData.NumBytes;
      return ErrNone;
    }
    Outcome.LeftOut = static_cast<std::uint32_t>(SRecData.NumBytes - (To - From));
    return Write(static_cast<std::size_t>(From - Rules.MapStart), SRecData.Data + (From - LoadAddr),
                 static_cast<std::size_t>(To - From));
  }
  return Write(std::size_t{LoadAddr - Rules.MapStart}, SRecData.Data, std::size_t{SRecData.NumBytes});
}
