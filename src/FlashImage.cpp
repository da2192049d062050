#include "FlashImage.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Errors.h"
#include "Globals.h"
#include "InputMapping.h"
#include "OutputBuffer.h"
#include "PageLayout.h"
#include "ParallelLoad.h"
#include "StrictCheck.h"
#include "TokenPlacement.h"
#include "TokenScanner.h"
#include "Workers.h"

unsigned AllocImage(FlashImage& Image, bool Fill)
{
  Image = FlashImage();
  if (MapSize == 0)
    return ErrOutOfMemory;
  Image.Count = MapSize;
  Image.Chunks = (Image.Count + FlashImage::ChunkBytes - 1) >> FlashImage::ChunkShift;
  Image.FillByte = MapFillByte;
  Image.Table.reset(new (std::nothrow) std::unique_ptr<std::uint8_t[]>[Image.Chunks]);
  Image.FillRun.reset(new (std::nothrow) std::uint8_t[FlashImage::ChunkBytes]);
  if (!Image.Table || !Image.FillRun)
    return ErrOutOfMemory;
  std::memset(Image.FillRun.get(), Image.FillByte, FlashImage::ChunkBytes);
  if (!Fill)
    for (std::size_t Index = 0; Index < Image.Chunks; ++Index) {
      Image.Table[Index].reset(new (std::nothrow) std::uint8_t[Image.ChunkSize(Index)]);
      if (!Image.Table[Index])
        return ErrOutOfMemory;
    }
  return ErrNone;
}

std::uint8_t* FlashImage::NewChunk(std::size_t Index)
{
  const std::size_t Bytes = ChunkSize(Index);
  Table[Index].reset(new (std::nothrow) std::uint8_t[Bytes]);
  if (Table[Index])
    std::memset(Table[Index].get(), FillByte, Bytes);
  return Table[Index].get();
}

std::size_t FlashImage::NextWritten(std::size_t Index) const
{
  while (Index < Chunks && !Table[Index])
    ++Index;
  return Index;
}

bool FlashImage::Write(std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes)
{
  while (Bytes != 0) {
    const ChunkPart Part = PartAt(Offset, Bytes);
    std::uint8_t* Target = ChunkForWriting(Part.Index);
    if (Target == nullptr)
      return false;
    std::memcpy(Target + Part.Within, Data, Part.Bytes);
    Offset += Part.Bytes;
    Data += Part.Bytes;
    Bytes -= Part.Bytes;
  }
  return true;
}

std::uint8_t FlashImage::At(std::size_t Offset) const
{
  const std::uint8_t* Bytes = Table[Offset >> ChunkShift].get();
  return Bytes != nullptr ? Bytes[Offset & (ChunkBytes - 1)] : FillByte;
}

const std::uint8_t* FlashImage::View(std::size_t Offset, std::size_t Bytes, std::uint8_t* Scratch) const
{
  const std::size_t Index = Offset >> ChunkShift;
  const std::size_t Within = Offset & (ChunkBytes - 1);
  if (Within + Bytes <= ChunkBytes) {
    const std::uint8_t* Chunk = Table[Index].get();
    return (Chunk != nullptr ? Chunk : FillRun.get()) + Within;
  }
  // Across two chunks (a run is far shorter than a chunk).
  const std::size_t First = ChunkBytes - Within;
  std::memcpy(Scratch, View(Offset, First, Scratch), First);
  std::memcpy(Scratch + First, View(Offset + First, Bytes - First, Scratch), Bytes - First);
  return Scratch;
}

// A token longer than the scanner holds reaches the readers cut to its head:
// the head must hold all that a reader decodes, and be longer than any
// record -strict passes, so that a cut token is refused for its length.
static_assert(TokenScanner::HeldChars >= MaxDecodedChars);
static_assert(TokenScanner::HeldChars > MaxStrictRecordChars);

unsigned LoadImage(FlashImage& Image, std::FILE* Stream, SRecReader Reader, bool Echo)
{
  // A large file is read through a mapping, in pieces on several threads.
  const unsigned Threads = WorkerCount();
  if (Threads > 1) {
    MappedInput Input;
    if (Input.Map(Stream, ParallelLoadBytes))
      return LoadText(Image, Input.Text(), Reader, Echo, Threads);
  }
  TokenScanner Scanner(Stream);
  SRecDataRec SRecData{};
  StrictFileState Strict;
  const auto Write = [&Image](std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes) {
    return Image.Write(Offset, Data, Bytes);
  };
  for (;;) {
    switch (Scanner.Next()) {
    case TokenScanner::Scan::End:
      return StrictOpt ? Strict.Finish() : ErrNone;
    case TokenScanner::Scan::ReadError:
      return ErrOpenInput;
    case TokenScanner::Scan::Token:
      break;
    }
    bool EchoToken;
    if (unsigned Error = PlaceToken(Scanner.Token(), Reader, Echo, Image.Size(), SRecData, Strict, Write, EchoToken)) {
      if (EchoToken)
        Scanner.Echo(stdout);
      return Error;
    }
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

// How many bytes from the start hold the erased value (all of them when
// none differs), eight bytes a step.
std::size_t ErasedRun(const std::uint8_t* Bytes, std::size_t Count, std::uint64_t Erased)
{
  std::size_t I = 0;
  for (; I + 8 <= Count; I += 8) {
    std::uint64_t Word;
    std::memcpy(&Word, Bytes + I, 8);
    if (Word != Erased)
      break;
  }
  while (I < Count && Bytes[I] == static_cast<std::uint8_t>(Erased))
    ++I;
  return I;
}

// True when every byte of the block is the erased value.
bool IsErased(const std::uint8_t* Block, std::size_t Bytes, std::uint64_t Erased)
{
  return ErasedRun(Block, Bytes, Erased) == Bytes;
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

// Writes the blocks that start in [From, To) of the image (both multiples of
// the block size, To at most the image's size).
void EmitBlocks(OutputBuffer& Out, const FlashImage& Image, std::size_t From, std::size_t To, AddrHook Hook)
{
  const std::uint64_t Erased = 0x0101010101010101ull * ErasedState;
  const std::size_t B = SRecBlockSize;
  const std::size_t Size = Image.Size();
  // Chunks never written hold only the fill byte: when that is the erased
  // value, none of their blocks is written and they are passed over unread.
  const bool SkipUnwritten = Image.Fill() == ErasedState;
  std::uint8_t Scratch[256];
  for (std::size_t Offset = From; Offset < To;) {
    // The last block is shorter when the map is not a multiple of B.
    const std::size_t BlockBytes = Size - Offset < B ? Size - Offset : B;
    const std::size_t FirstChunk = Offset >> FlashImage::ChunkShift;
    const std::size_t LastChunk = (Offset + BlockBytes - 1) >> FlashImage::ChunkShift;
    if (SkipUnwritten && Image.Chunk(FirstChunk) == nullptr && Image.Chunk(LastChunk) == nullptr) {
      // On to the first block that reaches the next written chunk.
      const std::size_t Next = Image.NextWritten(LastChunk + 1);
      if (Next == Image.ChunkCount())
        break;
      const std::size_t Reach = (Next << FlashImage::ChunkShift) / B * B;
      Offset = Reach > Offset ? Reach : Offset + B;
      continue;
    }
    const std::uint8_t* Block = Image.View(Offset, BlockBytes, Scratch);
    if (IsErased(Block, BlockBytes, Erased)) {
      // Erased bytes after it in the same chunk are passed over at once, on
      // to the block that holds the next byte that is not erased (or that
      // crosses into the next chunk).
      const std::size_t After = Offset + BlockBytes;
      const std::size_t ChunkEnd = std::min((FirstChunk + 1) << FlashImage::ChunkShift, Size);
      const std::uint8_t* Chunk = Image.Chunk(FirstChunk);
      if (Chunk != nullptr && After < ChunkEnd) {
        const std::size_t Within = After - (FirstChunk << FlashImage::ChunkShift);
        const std::size_t Next = After + ErasedRun(Chunk + Within, ChunkEnd - After, Erased);
        Offset = std::max(Offset + B, Next / B * B);
        continue;
      }
    } else {
      const std::uint32_t OutLoadAddr = MapStartAddr + static_cast<std::uint32_t>(Offset);
      const auto Count = static_cast<std::uint8_t>(BlockBytes);
      if (OutputBanked)
        DumpBankedSRec(Out, OutLoadAddr, Count, Block);
      else if (Hook)
        DumpHookedBlock(Out, Offset, Block, BlockBytes, Erased, Hook);
      else
        DumpSRec(Out, OutLoadAddr, Count, Block);
    }
    Offset += B;
  }
}

// One piece of the output holds the blocks of a few chunks that give
// records: one chunk for 8-byte blocks up to four from 32-byte blocks on, so
// that a piece is at most about 650 KB of text. A round encodes one piece on
// each thread while the pieces of the round before are written.
std::size_t PieceChunks()
{
  return std::clamp<std::size_t>(SRecBlockSize / 8u, 1, 4);
}

// Outputs of fewer pieces than this many twice are written on one thread.
constexpr std::size_t ParallelPieces = 8;

// Room for the text of the blocks in Bytes of image: two records of a block
// at the most (a block cut by the -lp windows), each 16 characters more than
// its data's digits.
std::size_t TextRoom(std::size_t Bytes)
{
  const std::size_t B = SRecBlockSize;
  return (Bytes / B + 1) * (2 * B + 32);
}

// Where the pieces of the output begin: block starts, the first 0 and the
// last the image's size.
std::vector<std::size_t> PieceBounds(const FlashImage& Image)
{
  const std::size_t B = SRecBlockSize;
  const bool OnlyWritten = Image.Fill() == ErasedState;
  std::vector<std::size_t> Bounds{0};
  std::size_t Counted = 0;
  for (std::size_t Index = 0; Index < Image.ChunkCount(); ++Index) {
    if (OnlyWritten && Image.Chunk(Index) == nullptr)
      continue;
    if (++Counted % PieceChunks() != 0)
      continue;
    // The first block that starts in the next chunk.
    const std::size_t Next = ((Index + 1) << FlashImage::ChunkShift) + B - 1;
    const std::size_t Bound = Next / B * B;
    if (Bound < Image.Size() && Bound > Bounds.back())
      Bounds.push_back(Bound);
  }
  Bounds.push_back(Image.Size());
  return Bounds;
}

}  // namespace

unsigned EmitImage(const FlashImage& Image, AddrHook Hook)
{
  return EmitImage(Image, Hook, WorkerCount());
}

unsigned EmitImage(const FlashImage& Image, AddrHook Hook, unsigned Threads)
{
  OutputBuffer Out(SRecOutFile);
  const std::vector<std::size_t> Bounds = PieceBounds(Image);
  const std::size_t Pieces = Bounds.size() - 1;
  // A small output is not worth the threads.
  if (Threads <= 1 || Pieces < 2 * ParallelPieces) {
    EmitBlocks(Out, Image, 0, Image.Size(), Hook);
    DumpTerminator(Out);
    return Out.Flush();
  }
  // Job 0 writes the pieces of the round before, in order, while jobs 1 to
  // Threads encode this round's. The buffers serve round after round.
  const std::size_t Room = TextRoom(PieceChunks() * FlashImage::ChunkBytes);
  using Round = std::vector<std::unique_ptr<OutputBuffer>>;
  Round Encoding(Threads), Writing(Threads);
  bool Written = true;
  for (std::size_t First = 0; First < Pieces + Threads; First += Threads) {
    RunWorkers(Threads + 1, [&](unsigned Job) {
      if (Job == 0) {
        for (auto& Piece : Writing)
          if (Piece)
            Written = Piece->WriteTo(SRecOutFile) && Written;
        return;
      }
      const std::size_t Piece = First + Job - 1;
      if (Piece < Pieces) {
        if (!Encoding[Job - 1])
          Encoding[Job - 1] = std::make_unique<OutputBuffer>(nullptr, Room);
        EmitBlocks(*Encoding[Job - 1], Image, Bounds[Piece], Bounds[Piece + 1], Hook);
      }
    });
    std::swap(Encoding, Writing);
  }
  DumpTerminator(Out);
  const unsigned Flushed = Out.Flush();
  return Written ? Flushed : ErrWriteOutput;
}

bool BankedMapTooHigh()
{
  return OutputBanked && MapSize != 0 && MapEndAddr > BankedSpaceEnd;
}
