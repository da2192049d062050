// What one token of an input file does to the image, the same whether the
// file is read as a stream or in pieces on several threads: the -strict
// check, the reader, the map test, and the data written.
#pragma once

#include <cstdint>
#include <string_view>

#include "Errors.h"
#include "Globals.h"
#include "StrictCheck.h"
#include "Utils.h"

// 0, or the code that ends the load. EchoToken says whether the token is to
// be printed before the message: always for a refusal of -strict or of the
// reader, for a record outside the map only when Echo is set. Write(Offset,
// Data, Bytes) places the data at an image offset and returns false when no
// memory can be had.
template <class Writer>
[[nodiscard]] unsigned PlaceToken(std::string_view Token, SRecReader Reader, bool Echo, std::size_t ImageSize,
                                  SRecDataRec& SRecData, StrictFileState& Strict, Writer&& Write, bool& EchoToken)
{
  EchoToken = true;
  if (StrictOpt) {
    if (unsigned Error = CheckStrictRecord(Token))
      return Error;
    Strict.Saw(Token);
  }
  if (unsigned Error = Reader(SRecData, Token))
    return Error;
  EchoToken = false;
  if (SRecData.RecType != RecTypeData)
    return ErrNone;
  const std::uint32_t LoadAddr = SRecData.LoadAddr + LoadOffset;
  // Exact bounds, no wrap-around: every byte of the record lies in the map.
  const std::uint64_t RecordEnd = std::uint64_t{LoadAddr} + SRecData.NumBytes;
  if (LoadAddr < MapStartAddr || RecordEnd > std::uint64_t{MapEndAddr} + 1 || RecordEnd - MapStartAddr > ImageSize) {
    EchoToken = Echo;
    return ErrNotInMap;
  }
  if (!Write(std::size_t{LoadAddr - MapStartAddr}, SRecData.Data, std::size_t{SRecData.NumBytes}))
    return ErrOutOfMemory;
  return ErrNone;
}
