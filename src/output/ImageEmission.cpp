#include "output/ImageEmission.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "Errors.h"
#include "Utils.h"
#include "codec/OutputBuffer.h"
#include "pages/LinearPaged.h"
#include "pages/PageLayout.h"
#include "platform/FileSpace.h"
#include "platform/Workers.h"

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

// The writer of the rules' format, as a part of the output begins.
BlockWriter WriterFor(const EmitRules& Rules)
{
  const BlockWriter::Kind How = Rules.Banked                             ? BlockWriter::Kind::BankedSRecords
                                : Rules.Format == OutputFormat::IntelHex ? BlockWriter::Kind::IntelHex
                                                                         : BlockWriter::Kind::LinearSRecords;
  BlockWriter Writer(How, Rules.OnlyS2, Rules.OutputOffset);
  if (Rules.Start)
    Writer.StartAt(Rules.StartAddress);
  return Writer;
}

// A block moved by the address hook is cut where the processor's windows
// meet (map start + $4000, + $8000, + $C000, + $10000). Visit(Offset, Bytes,
// Data) gets each cut of a block that is written: one that is not all
// erased, or the whole block when it is not cut.
template <class Visitor>
void ForEachWindowCut(std::size_t Offset, const std::uint8_t* Block, std::size_t Bytes, std::uint64_t Erased,
                      Visitor&& Visit)
{
  const std::size_t End = Offset + Bytes;
  while (Offset < End) {
    const std::size_t CutEnd = WindowCutEnd(Offset, End);
    const std::size_t CutBytes = CutEnd - Offset;
    if (CutBytes == Bytes || !IsErased(Block, CutBytes, Erased))
      Visit(Offset, CutBytes, Block);
    Block += CutBytes;
    Offset = CutEnd;
  }
}

// Visit(Offset, Bytes, Data) for a written block, or, when it meets an
// -exclude range, for each piece of it outside the ranges that is not all
// erased: the block cut at the ranges' edges, as at the windows' edges.
template <class Visitor>
void ForEachPieceOutside(const EmitRules& Rules, std::size_t Offset, const std::uint8_t* Block, std::size_t Bytes,
                         std::uint64_t Erased, Visitor&& Visit)
{
  if (Rules.Excludes == nullptr || !MeetsRange(*Rules.Excludes, Rules.MapStart, Offset, Bytes)) {
    Visit(Offset, Bytes, Block);
    return;
  }
  std::size_t I = 0;
  while (I < Bytes) {
    // The bytes inside a range are never written; the run outside is.
    if (MeetsRange(*Rules.Excludes, Rules.MapStart, Offset + I, 1)) {
      ++I;
      continue;
    }
    std::size_t End = I + 1;
    while (End < Bytes && !MeetsRange(*Rules.Excludes, Rules.MapStart, Offset + End, 1))
      ++End;
    if (!IsErased(Block + I, End - I, Erased))
      Visit(Offset + I, End - I, Block + I);
    I = End;
  }
}

// Where the blocks go: encoded into a buffer, or only counted.
struct EncodeSink {
  OutputBuffer& Out;
  BlockWriter& Writer;
  // Once the file refused a write, nothing more of it is worth encoding.
  bool Stopped() const { return Out.WriteFailed(); }
  void Put(std::uint32_t Address, const std::uint8_t* Data, std::size_t Bytes)
  {
    TextLines Lines(Out);
    Writer.Block(Lines, Address, Data, Bytes);
  }
};

// The same writer run for the length alone: its lines counted, not encoded.
struct CountSink {
  BlockWriter& Writer;
  CountedLines Lines;
  static bool Stopped() { return false; }
  void Put(std::uint32_t Address, const std::uint8_t* Data, std::size_t Bytes)
  {
    Writer.Block(Lines, Address, Data, Bytes);
  }
};

// Each written cut of a hooked block at its own start, moved; but not
// the cuts the plan left out.
template <class Sink>
void PutHookedBlock(Sink& To, const EmitRules& Rules, std::size_t Offset, const std::uint8_t* Block, std::size_t Bytes,
                    std::uint64_t Erased)
{
  ForEachWindowCut(Offset, Block, Bytes, Erased, [&](std::size_t At, std::size_t CutBytes, const std::uint8_t* Data) {
    if (Rules.LeftOut != nullptr && std::binary_search(Rules.LeftOut->begin(), Rules.LeftOut->end(), At))
      return;
    To.Put(Rules.Hook(Rules.MapStart + static_cast<std::uint32_t>(At), Rules.MapStart, Rules.MapEnd), Data, CutBytes);
  });
}

// A written cut of a hooked block: where it lies, where it goes, and
// whether a record wrote any of its bytes.
struct WindowCut {
  std::size_t Offset;
  std::size_t Bytes;
  std::size_t Target;  // the image offset it is written at
  bool Recorded;
};

// The written cuts of the blocks that hold image offsets From to To.
std::vector<WindowCut> WindowCuts(const ImageStore& Image, const EmitRules& Rules, std::size_t From, std::size_t To)
{
  const std::uint64_t Erased = 0x0101010101010101ull * Rules.Erased;
  const std::size_t B = Rules.BlockSize;
  std::vector<WindowCut> Cuts;
  std::uint8_t Scratch[ImageStore::ViewScratchBytes];
  for (std::size_t Offset = From / B * B; Offset < To && Offset < Image.Size(); Offset += B) {
    const std::size_t BlockBytes = std::min(B, Image.Size() - Offset);
    const std::uint8_t* Block = Image.View(Offset, BlockBytes, Scratch);
    if (IsErased(Block, BlockBytes, Erased))
      continue;
    ForEachPieceOutside(
        Rules, Offset, Block, BlockBytes, Erased,
        [&](std::size_t PieceAt, std::size_t PieceBytes, const std::uint8_t* Piece) {
          ForEachWindowCut(
              PieceAt, Piece, PieceBytes, Erased, [&](std::size_t At, std::size_t Bytes, const std::uint8_t*) {
                const std::uint32_t Address = Rules.MapStart + static_cast<std::uint32_t>(At);
                Cuts.push_back(WindowCut{At, Bytes, Rules.Hook(Address, Rules.MapStart, Rules.MapEnd) - Rules.MapStart,
                                         Image.AnyWritten(At, Bytes)});
              });
        });
  }
  return Cuts;
}

// Puts the blocks that start in [From, To) of the image (both multiples of
// the block size, To at most the image's size) to the sink.
template <class Sink>
void EmitBlocks(Sink& Out, const ImageStore& Image, const EmitRules& Rules, std::size_t From, std::size_t To)
{
  const std::uint64_t Erased = 0x0101010101010101ull * Rules.Erased;
  const std::size_t B = Rules.BlockSize;
  const std::size_t Size = Image.Size();
  // Chunks never written hold only the fill byte: when that is the erased
  // value, none of their blocks is written and they are passed over unread.
  const bool SkipUnwritten = Image.Fill() == Rules.Erased;
  std::uint8_t Scratch[ImageStore::ViewScratchBytes];
  for (std::size_t Offset = From; Offset < To;) {
    if (Out.Stopped())
      return;
    // The last block is shorter when the map is not a multiple of B.
    const std::size_t BlockBytes = Size - Offset < B ? Size - Offset : B;
    const std::size_t FirstChunk = Offset >> ImageStore::ChunkShift;
    const std::size_t LastChunk = (Offset + BlockBytes - 1) >> ImageStore::ChunkShift;
    if (SkipUnwritten && Image.Chunk(FirstChunk) == nullptr && Image.Chunk(LastChunk) == nullptr) {
      // On to the first block that reaches the next written chunk.
      const std::size_t Next = Image.NextWritten(LastChunk + 1);
      if (Next == Image.ChunkCount())
        break;
      const std::size_t Reach = (Next << ImageStore::ChunkShift) / B * B;
      Offset = Reach > Offset ? Reach : Offset + B;
      continue;
    }
    const std::uint8_t* Block = Image.View(Offset, BlockBytes, Scratch);
    if (IsErased(Block, BlockBytes, Erased)) {
      // Erased bytes after it in the same chunk are passed over at once, on
      // to the block that holds the next byte that is not erased (or that
      // crosses into the next chunk).
      const std::size_t After = Offset + BlockBytes;
      const std::size_t ChunkEnd = std::min((FirstChunk + 1) << ImageStore::ChunkShift, Size);
      const std::uint8_t* Chunk = Image.Chunk(FirstChunk);
      if (Chunk != nullptr && After < ChunkEnd) {
        const std::size_t Within = After - (FirstChunk << ImageStore::ChunkShift);
        const std::size_t Next = After + ErasedRun(Chunk + Within, ChunkEnd - After, Erased);
        Offset = std::max(Offset + B, Next / B * B);
        continue;
      }
    } else {
      ForEachPieceOutside(Rules, Offset, Block, BlockBytes, Erased,
                          [&](std::size_t At, std::size_t Bytes, const std::uint8_t* Data) {
                            // Banked records carry page and window, which no hook moves.
                            if (Rules.Hook && !Rules.Banked)
                              PutHookedBlock(Out, Rules, At, Data, Bytes, Erased);
                            else
                              Out.Put(Rules.MapStart + static_cast<std::uint32_t>(At), Data, Bytes);
                          });
    }
    Offset += B;
  }
}

// One part of the output holds the blocks of about 64 KiB to 256 KiB of
// written image: 64 KiB for 8-byte blocks up to 256 KiB from 32-byte blocks
// on, so that a part is at most about 650 KB of text.
std::size_t PartChunks(const EmitRules& Rules)
{
  constexpr std::size_t ChunksPer64KiB = (std::size_t{64} << 10) / ImageStore::ChunkBytes;
  return std::clamp<std::size_t>(Rules.BlockSize / 8u, 1, 4) * ChunksPer64KiB;
}

// The buffer size for the text of the blocks in Bytes of image: two records of a block
// at the most (a block cut by the -lp windows), each 16 characters more than
// its data's digits.
std::size_t TextCapacity(const EmitRules& Rules, std::size_t Bytes)
{
  const std::size_t B = Rules.BlockSize;
  return (Bytes / B + 1) * (2 * B + 32);
}

// The end of the file after what Out holds, for data records whose highest
// type is FileTop, then everything flushed to the file.
WriteResult Finish(OutputBuffer& Out, const BlockWriter& Writer, char FileTop)
{
  Writer.End(Out, FileTop);
  const unsigned Error = Out.Flush();
  return WriteResult{Error, Error == ErrWriteOutput ? Out.SystemError() : 0};
}

WriteResult WriteOnOneThread(const ImageStore& Image, const EmitRules& Rules, std::FILE* File)
{
  OutputBuffer Out(File);
  if (!Out.Ready())
    return WriteResult{ErrOutOfMemory, 0};
  BlockWriter Writer = WriterFor(Rules);
  EncodeSink Sink{Out, Writer};
  EmitBlocks(Sink, Image, Rules, 0, Image.Size());
  return Finish(Out, Writer, Writer.TopType());
}

// A binary output: every byte of the image in address order, fill included.
WriteResult WriteBytes(const ImageStore& Image, std::FILE* File)
{
  OutputBuffer Out(File);
  std::unique_ptr<char[]> Fill(new (std::nothrow) char[ImageStore::ChunkBytes]);
  if (!Out.Ready() || !Fill)
    return WriteResult{ErrOutOfMemory, 0};
  std::memset(Fill.get(), Image.Fill(), ImageStore::ChunkBytes);
  for (std::size_t Index = 0; Index < Image.ChunkCount() && !Out.WriteFailed(); ++Index) {
    const std::uint8_t* Bytes = Image.Chunk(Index);
    Out.Write(Bytes != nullptr ? reinterpret_cast<const char*>(Bytes) : Fill.get(), Image.ChunkSize(Index));
  }
  const unsigned Error = Out.Flush();
  return WriteResult{Error, Error == ErrWriteOutput ? Out.SystemError() : 0};
}

// How a part encoded on its own begins and ends, for the Intel HEX
// extended address record that its predecessor may make needless.
struct PartEdges {
  bool Wrote = false;
  std::uint16_t FirstUpper = 0;
  std::uint16_t LatestUpper = 0;
  std::size_t LeadChars = 0;
  char Top = '1';  // the highest S-record type of the part, for -start's terminator
};

// What a part's writer leaves for the parts after it and for the end.
PartEdges EdgesOf(const BlockWriter& Writer)
{
  return PartEdges{Writer.Wrote(), Writer.FirstUpper(), Writer.LatestUpper(), Writer.LeadChars(), Writer.TopType()};
}

// The characters a part drops after the part before it (Before: the latest
// part that wrote a record): its leading extended address record, where
// that part's latest record had the same upper bits. The one place of this
// rule, for the ordered writer and the placed one alike.
std::size_t NeedlessLead(const PartEdges& Before, const PartEdges& Part)
{
  return Part.Wrote && Before.Wrote && Part.FirstUpper == Before.LatestUpper ? Part.LeadChars : 0;
}

// Writes the parts in order, each without what the one before made needless.
class PartFiler {
public:
  explicit PartFiler(std::FILE* File) : File(File) {}

  bool Write(OutputBuffer& Part, const PartEdges& Edges)
  {
    const std::size_t Dropped = NeedlessLead(Before, Edges);
    if (Edges.Wrote)
      Before = Edges;
    return Part.WriteTo(File, Error, Dropped);
  }
  int Error = 0;  // the system's error of the first failed write

private:
  std::FILE* File;
  PartEdges Before;
};

}  // namespace

bool PlanHookedMove(const ImageStore& Image, const EmitRules& Rules, std::vector<std::size_t>& LeftOut,
                    MoveClash& Clash)
{
  LeftOut.clear();
  if (Rules.Hook == nullptr || Rules.Banked)
    return true;
  // Only the processor's 64 KB from the map's start are moved.
  for (const WindowCut& Moved : WindowCuts(Image, Rules, 0, ProcessorSpaceBytes)) {
    if (Moved.Target == Moved.Offset)
      continue;
    for (const WindowCut& Onto : WindowCuts(Image, Rules, Moved.Target, Moved.Target + Moved.Bytes)) {
      if (Onto.Target != Onto.Offset || Onto.Offset >= Moved.Target + Moved.Bytes ||
          Onto.Offset + Onto.Bytes <= Moved.Target)
        continue;
      if (Moved.Recorded && Onto.Recorded) {
        Clash = MoveClash{Moved.Offset, Onto.Offset};
        return false;
      }
      LeftOut.push_back(Onto.Recorded ? Moved.Offset : Onto.Offset);
    }
  }
  std::sort(LeftOut.begin(), LeftOut.end());
  LeftOut.erase(std::unique(LeftOut.begin(), LeftOut.end()), LeftOut.end());
  return true;
}

std::vector<std::size_t> PartBounds(const ImageStore& Image, const EmitRules& Rules)
{
  const std::size_t B = Rules.BlockSize;
  const bool OnlyWritten = Image.Fill() == Rules.Erased;
  const std::size_t PerPart = PartChunks(Rules);
  std::vector<std::size_t> Bounds{0};
  std::size_t Counted = 0;
  for (std::size_t Index = 0; Index < Image.ChunkCount(); ++Index) {
    if (OnlyWritten) {
      Index = Image.NextWritten(Index);
      if (Index == Image.ChunkCount())
        break;
    }
    if (++Counted % PerPart != 0)
      continue;
    // The first block that starts in the next chunk.
    const std::size_t Next = ((Index + 1) << ImageStore::ChunkShift) + B - 1;
    const std::size_t Bound = Next / B * B;
    if (Bound < Image.Size() && Bound > Bounds.back())
      Bounds.push_back(Bound);
  }
  Bounds.push_back(Image.Size());
  return Bounds;
}

namespace {

// The parts encoded on their own threads, in order through buffers.
WriteResult WriteInOrder(const ImageStore& Image, const EmitRules& Rules, std::FILE* File, unsigned Threads)
{
  const std::vector<std::size_t> Bounds = PartBounds(Image, Rules);
  const std::size_t Parts = Bounds.size() - 1;
  // A small output is not worth the threads.
  if (Threads <= 1 || Parts < ParallelEmitParts)
    return WriteOnOneThread(Image, Rules, File);
  // The pool's threads encode the parts, each into a buffer of its own,
  // while this thread writes them in order; a buffer serves again once its
  // part is written. Each holds a whole part, so none grows.
  const unsigned Slots = 2 * std::min(Threads, MaxThreads);
  const std::size_t Capacity = TextCapacity(Rules, PartChunks(Rules) * ImageStore::ChunkBytes);
  std::vector<std::unique_ptr<OutputBuffer>> Buffers(Slots);
  for (auto& Buffer : Buffers) {
    Buffer.reset(new (std::nothrow) OutputBuffer(nullptr, Capacity));
    if (!Buffer || !Buffer->Ready())
      return WriteOnOneThread(Image, Rules, File);
  }
  std::vector<PartEdges> Edges(Slots);
  PartFiler Filer(File);
  bool Written = true, Lost = false;
  char FileTop = '1';
  // Set by the writer once a write failed: the parts after it are not encoded.
  std::atomic<bool> Stopped{false};
  const bool Ran = RunInOrder(
      Parts, Slots,
      [&](std::size_t Part, unsigned Slot) {
        if (Stopped.load(std::memory_order_relaxed))
          return;
        BlockWriter Writer = WriterFor(Rules);
        EncodeSink Sink{*Buffers[Slot], Writer};
        EmitBlocks(Sink, Image, Rules, Bounds[Part], Bounds[Part + 1]);
        Edges[Slot] = EdgesOf(Writer);
      },
      [&](std::size_t, unsigned Slot) {
        Lost = Lost || Buffers[Slot]->OutOfMemory();
        FileTop = std::max(FileTop, Edges[Slot].Top);
        Written = Filer.Write(*Buffers[Slot], Edges[Slot]);
        if (!Written)
          Stopped.store(true, std::memory_order_relaxed);
        // A failed write ends the run: no part after it is made or waited for.
        return Written;
      });
  if (!Ran || Lost)
    return WriteResult{ErrOutOfMemory, 0};
  if (!Written)
    return WriteResult{ErrWriteOutput, Filer.Error};
  OutputBuffer Tail(File, OutputBuffer::MinCapacity);
  return Tail.Ready() ? Finish(Tail, WriterFor(Rules), FileTop) : WriteResult{ErrOutOfMemory, 0};
}

// Where a part's text goes in the file, and how its writer begins.
struct PartPlace {
  std::size_t Chars = 0;  // counted on its own, with its leading extended address record
  PartEdges Edges;
  std::uint64_t At = 0;    // where it begins in the file
  std::size_t Length = 0;  // what it writes after the part before it
  bool Continues = false;  // its writer carries on after the upper bits of Upper
  std::uint16_t Upper = 0;
};

// Job(Part, Worker) for every part on up to Workers threads, each taking
// the next part not yet taken: false when a job failed by an exception.
template <class Job>
bool ForEachPart(std::size_t Parts, unsigned Workers, Job&& Do)
{
  if (Workers <= 1) {
    for (std::size_t Part = 0; Part < Parts; ++Part)
      Do(Part, 0u);
    return true;
  }
  std::atomic<std::size_t> Next{0};
  return RunWorkers(Workers, [&](unsigned Worker) {
    for (std::size_t Part; (Part = Next.fetch_add(1, std::memory_order_relaxed)) < Parts;)
      Do(Part, Worker);
  });
}

// Counts the characters of each part's text, on its own, and of the
// terminator, the last place: false when a job failed by an exception.
bool CountParts(const ImageStore& Image, const EmitRules& Rules, const std::vector<std::size_t>& Bounds,
                unsigned Workers, std::vector<PartPlace>& Places)
{
  const std::size_t Parts = Bounds.size() - 1;
  const bool Counted = ForEachPart(Parts, Workers, [&](std::size_t Part, unsigned) {
    BlockWriter Writer = WriterFor(Rules);
    CountSink Sink{Writer, {}};
    EmitBlocks(Sink, Image, Rules, Bounds[Part], Bounds[Part + 1]);
    Places[Part].Chars = Sink.Lines.Chars;
    Places[Part].Edges = EdgesOf(Writer);
  });
  // The terminator's place keeps the highest record type of the file.
  char FileTop = '1';
  for (std::size_t Part = 0; Part < Parts; ++Part)
    FileTop = std::max(FileTop, Places[Part].Edges.Top);
  Places[Parts].Edges.Top = FileTop;
  Places[Parts].Chars = WriterFor(Rules).EndChars(FileTop);
  return Counted;
}

// Each part's text counted, then laid out one after another from Base: a
// part drops the extended address record that the part before made
// needless. Returns the end of the last part.
std::uint64_t LayOutParts(std::vector<PartPlace>& Places, std::uint64_t Base)
{
  std::uint64_t At = Base;
  PartEdges Before;
  for (PartPlace& Place : Places) {
    Place.At = At;
    Place.Continues = Before.Wrote;
    Place.Upper = Before.LatestUpper;
    Place.Length = Place.Chars - NeedlessLead(Before, Place.Edges);
    At += Place.Length;
    if (Place.Edges.Wrote)
      Before = Place.Edges;
  }
  return At;
}

// What writing the parts into their places came to.
struct PlaceOutcome {
  std::atomic<int> WriteError{0};     // the system's error of the first write that failed
  std::atomic<bool> Mismatch{false};  // text longer or shorter than counted
};

// The text of one part (or, with no image bounds, the terminator) encoded
// into Out, a buffer of the worker's own that holds the longest part, and
// written at its place in the file.
void WritePart(const ImageStore& Image, const EmitRules& Rules, int Descriptor, const PartPlace& Place,
               const std::size_t* Bounds, OutputBuffer& Out, PlaceOutcome& Outcome)
{
  if (Place.Length == 0 || Outcome.WriteError.load(std::memory_order_relaxed) != 0)
    return;
  Out.Discard();
  BlockWriter Writer = WriterFor(Rules);
  if (Bounds == nullptr) {
    Writer.End(Out, Place.Edges.Top);
  } else {
    if (Place.Continues)
      Writer.Continue(Place.Upper);
    EncodeSink Sink{Out, Writer};
    EmitBlocks(Sink, Image, Rules, Bounds[0], Bounds[1]);
  }
  const std::string_view Text = Out.Held();
  // The count ran the same writer: a text of another length is a fault of
  // the program, which the checked builds stop on. Elsewhere the file is
  // written in order instead, so that no wrong byte reaches it.
  assert((Out.OutOfMemory() || Text.size() == Place.Length) && "a part's text is as long as its count");
  if (Out.OutOfMemory() || Text.size() != Place.Length) {
    Outcome.Mismatch.store(true);
    return;
  }
  if (const int Error = WriteAt(Descriptor, Text.data(), Text.size(), Place.At); Error != 0) {
    int Expected = 0;
    Outcome.WriteError.compare_exchange_strong(Expected, Error);
  }
}

}  // namespace

InPlaceResult WriteImageInPlace(const ImageStore& Image, const EmitRules& Rules, int Descriptor, std::uint64_t Base,
                                unsigned Threads)
{
  const InPlaceResult NotTried{InPlaceOutcome::NotTried, WriteResult{0, 0}};
  if (!PlacedWritesWork() || Rules.Format == OutputFormat::Binary)
    return NotTried;
  const std::vector<std::size_t> Bounds = PartBounds(Image, Rules);
  const std::size_t Parts = Bounds.size() - 1;
  // A small output is not worth the threads.
  const unsigned Workers =
      Parts < ParallelEmitParts ? 1 : static_cast<unsigned>(std::min<std::size_t>({Threads, MaxThreads, Parts}));
  std::vector<PartPlace> Places(Parts + 1);
  if (!CountParts(Image, Rules, Bounds, Workers, Places))
    return InPlaceResult{InPlaceOutcome::Failed, WriteResult{ErrOutOfMemory, 0}};
  const std::uint64_t End = LayOutParts(Places, Base);
  // Each worker encodes a part at a time into a buffer of its own.
  std::size_t Longest = 0;
  for (const PartPlace& Place : Places)
    Longest = std::max(Longest, Place.Length);
  std::vector<std::unique_ptr<OutputBuffer>> Buffers(Workers);
  for (auto& Buffer : Buffers) {
    Buffer.reset(new (std::nothrow) OutputBuffer(nullptr, Longest + OutputBuffer::MinCapacity));
    if (!Buffer || !Buffer->Ready())
      return NotTried;
  }
  // No space or a file-size limit is reported before the first byte is written.
  if (const int Error = ReserveFileSpace(Descriptor, End); Error != 0)
    return Error == EOPNOTSUPP ? NotTried : InPlaceResult{InPlaceOutcome::Failed, WriteResult{ErrWriteOutput, Error}};
  PlaceOutcome Outcome;
  const bool Ran = ForEachPart(Parts + 1, Workers, [&](std::size_t Part, unsigned Worker) {
    WritePart(Image, Rules, Descriptor, Places[Part], Part < Parts ? &Bounds[Part] : nullptr, *Buffers[Worker],
              Outcome);
  });
  if (const int Error = Outcome.WriteError.load(); Error != 0)
    return InPlaceResult{InPlaceOutcome::Failed, WriteResult{ErrWriteOutput, Error}};
  if (Ran && !Outcome.Mismatch.load())
    return InPlaceResult{InPlaceOutcome::Written, WriteResult{0, 0}};
  // What could not be written in place is written in order instead.
  if (!CutFile(Descriptor, Base))
    return InPlaceResult{InPlaceOutcome::Failed, WriteResult{ErrWriteOutput, errno}};
  return NotTried;
}

WriteResult WriteImage(const ImageStore& Image, const EmitRules& Rules, std::FILE* File, unsigned Threads,
                       int PlaceDescriptor)
{
  if (Rules.Format == OutputFormat::Binary)
    return WriteBytes(Image, File);
  // -header: the S0 record before the data records, written through the
  // stream so that the records (in place or in order) come after it.
  if (Rules.Format == OutputFormat::SRecords && Rules.Header != nullptr && !Rules.Header->empty()) {
    char Line[SRecordChars('0', 255)];
    const auto* Text = reinterpret_cast<const std::uint8_t*>(Rules.Header->data());
    const char* End = PutSRecord<'0'>(Line, 0, Text, static_cast<std::uint8_t>(Rules.Header->size()));
    const auto Chars = static_cast<std::size_t>(End - Line);
    if (std::fwrite(Line, 1, Chars, File) != Chars)
      return WriteResult{ErrWriteOutput, errno};
  }
  if (PlaceDescriptor >= 0 && std::fflush(File) == 0) {
    const long Base = std::ftell(File);
    const InPlaceResult InPlace =
        Base >= 0 ? WriteImageInPlace(Image, Rules, PlaceDescriptor, static_cast<std::uint64_t>(Base), Threads)
                  : InPlaceResult{InPlaceOutcome::NotTried, WriteResult{0, 0}};
    if (InPlace.Outcome == InPlaceOutcome::Failed)
      return InPlace.Result;
    if (InPlace.Outcome == InPlaceOutcome::Written)
      // Anything written through the stream later comes after the records.
      return std::fseek(File, 0, SEEK_END) == 0 ? InPlace.Result : WriteResult{ErrWriteOutput, errno};
  }
  return WriteInOrder(Image, Rules, File, Threads);
}
