// What one token of an input file does to the image, the same whether the
// file is read as a stream or in pieces on several threads: the -strict
// check, the reader, the map test, and the data written. Everything it
// depends on is handed to it in LoadRules, so that it reads no setting.
#pragma once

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
};

// 0, or the code that ends the load. EchoToken says whether the token is to
// be printed before the message: always for a refusal of -strict or of the
// reader, for a record outside the map only when Rules.Echo is set.
// Write(Offset, Data, Bytes) places the data at an image offset and returns
// false when no memory can be had.
template <class Writer>
[[nodiscard]] unsigned PlaceToken(std::string_view Token, const LoadRules& Rules, std::size_t ImageSize,
                                  SRecDataRec& SRecData, StrictFileState& Strict, Writer&& Write, bool& EchoToken)
{
  EchoToken = true;
  if (Rules.Strict) {
    if (unsigned Error = CheckStrictRecord(Token))
      return Error;
    Strict.Saw(Token);
  }
  if (unsigned Error = Rules.Banked ? ReadBankedSRec(Rules.Banks, SRecData, Token) : ConvertLinearSRec(SRecData, Token))
    return Error;
  EchoToken = false;
  if (SRecData.RecType != RecTypeData)
    return ErrNone;
  const std::uint32_t LoadAddr = SRecData.LoadAddr + Rules.LoadOffset;
  // Exact bounds, no wrap-around: every byte of the record lies in the map.
  const std::uint64_t RecordEnd = std::uint64_t{LoadAddr} + SRecData.NumBytes;
  if (LoadAddr < Rules.MapStart || RecordEnd > std::uint64_t{Rules.MapEnd} + 1 ||
      RecordEnd - Rules.MapStart > ImageSize) {
    EchoToken = Rules.Echo;
    return ErrNotInMap;
  }
  if (!Write(std::size_t{LoadAddr - Rules.MapStart}, SRecData.Data, std::size_t{SRecData.NumBytes}))
    return ErrOutOfMemory;
  return ErrNone;
}
