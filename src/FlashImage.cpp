#include "FlashImage.h"

#include <cstring>
#include <new>

#include "Errors.h"
#include "Globals.h"
#include "OutputBuffer.h"
#include "TokenScanner.h"

unsigned AllocImage(FlashImage& Image, bool Fill)
{
  if (MapSize == 0)
    return ErrOutOfMemory;
  Image.Bytes.reset(new (std::nothrow) std::uint8_t[MapSize]);
  if (!Image.Bytes)
    return ErrOutOfMemory;
  Image.Count = MapSize;
  if (Fill)
    std::memset(Image.Bytes.get(), MapFillByte, Image.Count);
  return ErrNone;
}

unsigned LoadImage(FlashImage& Image, std::FILE* Stream, SRecReader Reader, bool Echo)
{
  TokenScanner Scanner(Stream);
  SRecDataRec SRecData{};
  for (;;) {
    switch (Scanner.Next()) {
    case TokenScanner::Scan::End:
      return ErrNone;
    case TokenScanner::Scan::ReadError:
      return ErrOpenInput;
    case TokenScanner::Scan::Token:
      break;
    }
    if (unsigned Error = Reader(SRecData, Scanner.Token())) {
      Scanner.Echo(stdout);
      return Error;
    }
    if (SRecData.RecType != RecTypeData)
      continue;

    const std::uint32_t LoadAddr = SRecData.LoadAddr + LoadOffset;
    // Exact bounds, no wrap-around: every byte of the record lies in the map.
    const std::uint64_t RecordEnd = std::uint64_t{LoadAddr} + SRecData.NumBytes;
    if (LoadAddr < MapStartAddr || RecordEnd > std::uint64_t{MapEndAddr} + 1 ||
        RecordEnd - MapStartAddr > Image.Size()) {
      if (Echo)
        Scanner.Echo(stdout);
      return ErrNotInMap;
    }
    std::memcpy(Image.Data() + (LoadAddr - MapStartAddr), SRecData.Data, SRecData.NumBytes);
  }
}

unsigned EmitImage(const FlashImage& Image, AddrHook Hook)
{
  OutputBuffer Out(SRecOutFile);
  std::uint8_t Erased[256];
  std::memset(Erased, ErasedState, sizeof Erased);
  const std::size_t B = SRecBlockSize;
  const std::size_t Size = Image.Size();
  for (std::size_t Offset = 0; Offset < Size; Offset += B) {
    // The last block is shorter when the map is not a multiple of B.
    const std::size_t BlockBytes = Size - Offset < B ? Size - Offset : B;
    const std::uint8_t* Block = Image.Data() + Offset;
    if (std::memcmp(Block, Erased, BlockBytes) == 0)
      continue;
    std::uint32_t OutLoadAddr = MapStartAddr + static_cast<std::uint32_t>(Offset);
    const auto Count = static_cast<std::uint8_t>(BlockBytes);
    if (OutputBanked) {
      DumpBankedSRec(Out, OutLoadAddr, Count, Block);
    } else {
      if (Hook)
        OutLoadAddr = Hook(OutLoadAddr);
      DumpSRec(Out, OutLoadAddr, Count, Block);
    }
  }
  DumpTerminator(Out);
  return Out.Flush();
}

bool BankedMapTooHigh()
{
  return OutputBanked && MapSize != 0 && MapEndAddr > 0x3FFFFFu;
}
