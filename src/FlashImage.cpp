#include "FlashImage.h"

#include <cstring>
#include <new>

#include "Errors.h"
#include "Globals.h"
#include "OutputBuffer.h"
#include "PageLayout.h"
#include "StrictCheck.h"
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

// A token longer than the scanner holds reaches the readers cut to its head:
// the head must hold all that a reader decodes, and be longer than any
// record -strict passes, so that a cut token is refused for its length.
static_assert(TokenScanner::HeldChars >= MaxDecodedChars);
static_assert(TokenScanner::HeldChars > MaxStrictRecordChars);

unsigned LoadImage(FlashImage& Image, std::FILE* Stream, SRecReader Reader, bool Echo)
{
  TokenScanner Scanner(Stream);
  SRecDataRec SRecData{};
  StrictFileState Strict;
  for (;;) {
    switch (Scanner.Next()) {
    case TokenScanner::Scan::End:
      return StrictOpt ? Strict.Finish() : ErrNone;
    case TokenScanner::Scan::ReadError:
      return ErrOpenInput;
    case TokenScanner::Scan::Token:
      break;
    }
    if (StrictOpt) {
      if (unsigned Error = CheckStrictRecord(Scanner.Token())) {
        Scanner.Echo(stdout);
        return Error;
      }
      Strict.Saw(Scanner.Token());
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

SRecReader ReaderFor(bool Banked)
{
  return Banked ? ConvertBankedSRec : ConvertLinearSRec;
}

unsigned OpenInputFile(const char* Name, std::FILE*& Stream)
{
  if (Name == nullptr)
    return ErrNoInputFile;
  Stream = std::fopen(Name, "rb");
  return Stream != nullptr ? ErrNone : ErrOpenInput;
}

unsigned LoadNewImage(FlashImage& Image, std::FILE* Stream, bool Banked, bool Echo)
{
  if (unsigned Error = AllocImage(Image))
    return Error;
  return LoadImage(Image, Stream, ReaderFor(Banked), Echo);
}

namespace {

// True when every byte of the block is the erased value; eight bytes a step,
// stopping at the first word that differs.
bool IsErased(const std::uint8_t* Block, std::size_t Bytes, std::uint64_t Erased)
{
  std::size_t I = 0;
  for (; I + 8 <= Bytes; I += 8) {
    std::uint64_t Word;
    std::memcpy(&Word, Block + I, 8);
    if (Word != Erased)
      return false;
  }
  for (; I < Bytes; ++I)
    if (Block[I] != static_cast<std::uint8_t>(Erased))
      return false;
  return true;
}

// A block moved by the address hook is cut where the processor's windows
// meet (map start + $4000, + $8000, + $C000, + $10000), so that no byte is
// carried to another window's destination: each piece that is not all
// erased is written at its own start, moved.
void DumpHookedBlock(OutputBuffer& Out, std::size_t Offset, const std::uint8_t* Block, std::size_t Bytes,
                     std::uint64_t Erased, AddrHook Hook)
{
  const std::size_t End = Offset + Bytes;
  while (Offset < End) {
    std::size_t PieceEnd = End;
    const std::size_t NextCut = (Offset / PageBytes + 1) * PageBytes;
    if (NextCut <= ProcessorSpaceBytes && NextCut < End)
      PieceEnd = NextCut;
    const std::size_t PieceBytes = PieceEnd - Offset;
    if (PieceBytes == Bytes || !IsErased(Block, PieceBytes, Erased))
      DumpSRec(Out, Hook(MapStartAddr + static_cast<std::uint32_t>(Offset)), static_cast<std::uint8_t>(PieceBytes),
               Block);
    Block += PieceBytes;
    Offset = PieceEnd;
  }
}

}  // namespace

unsigned EmitImage(const FlashImage& Image, AddrHook Hook)
{
  OutputBuffer Out(SRecOutFile);
  const std::uint64_t Erased = 0x0101010101010101ull * ErasedState;
  const std::size_t B = SRecBlockSize;
  const std::size_t Size = Image.Size();
  for (std::size_t Offset = 0; Offset < Size; Offset += B) {
    // The last block is shorter when the map is not a multiple of B.
    const std::size_t BlockBytes = Size - Offset < B ? Size - Offset : B;
    const std::uint8_t* Block = Image.Data() + Offset;
    if (IsErased(Block, BlockBytes, Erased))
      continue;
    const std::uint32_t OutLoadAddr = MapStartAddr + static_cast<std::uint32_t>(Offset);
    const auto Count = static_cast<std::uint8_t>(BlockBytes);
    if (OutputBanked)
      DumpBankedSRec(Out, OutLoadAddr, Count, Block);
    else if (Hook)
      DumpHookedBlock(Out, Offset, Block, BlockBytes, Erased, Hook);
    else
      DumpSRec(Out, OutLoadAddr, Count, Block);
  }
  DumpTerminator(Out);
  return Out.Flush();
}

bool BankedMapTooHigh()
{
  return OutputBanked && MapSize != 0 && MapEndAddr > BankedSpaceEnd;
}
