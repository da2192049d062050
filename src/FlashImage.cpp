#include "FlashImage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "Errors.h"
#include "codec/ElfFile.h"
#include "codec/TokenScanner.h"
#include "image/ImageSums.h"
#include "load/ElfLoad.h"
#include "load/FileLoad.h"
#include "load/ParallelLoad.h"
#include "messages/Diagnostics.h"
#include "messages/HexText.h"
#include "pages/PageLayout.h"
#include "pages/PageText.h"
#include "platform/InputText.h"
#include "platform/Workers.h"

unsigned AllocImage(ImageStore& Image, const MapRules& Map, bool Fill)
{
  if (Image.Create(Map.MapSize, Map.Fill, !Fill))
    return ErrNone;
  if (Map.MapSize != 0)
    NoteReason("no memory for an image of %llu bytes", static_cast<unsigned long long>(Map.MapSize));
  else if (Map.NoPages)
    NoteReason("the map of 0 pages holds no bytes");
  else
    // The size wrapped: the map is all of the 32-bit address space.
    NoteReason("the map %s-%s holds 4 GiB, one byte more than a map can: the largest end address for the start %s "
               "is %s",
               HexValue(Map.MapStart).c_str(), HexValue(Map.MapEnd).c_str(), HexValue(Map.MapStart).c_str(),
               HexValue(Map.MapStart + 0xFFFFFFFEu).c_str());
  return ErrOutOfMemory;
}

// A token longer than the scanner holds reaches the readers cut to its head:
// the head must hold all that a reader decodes, and be longer than any
// record -strict passes, so that a cut token is refused for its length.
static_assert(TokenScanner::HeldChars >= MaxDecodedChars);
static_assert(TokenScanner::HeldChars > MaxStrictRecordChars);

namespace {

// A stream whose first bytes were read to tell its format, and are read
// again by the scanner before the rest.
class PeekedStream {
public:
  explicit PeekedStream(std::FILE* Stream) : Stream(Stream)
  {
    Count = std::fread(Head, 1, sizeof Head, Stream);
    Failed = Count < sizeof Head && std::ferror(Stream) != 0;
  }

  bool IsElf() const { return IsElfStart(Head, Count); }

  TokenScanner::Source Source() { return TokenScanner::Source{Read, this}; }

  // The whole stream in memory, for a format read at any place: false when
  // it cannot be read or the memory cannot be had.
  bool ReadAll(std::unique_ptr<char[]>& Bytes, std::size_t& Size)
  {
    std::size_t Room = std::size_t{1} << 16;
    Size = 0;
    Bytes.reset(new (std::nothrow) char[Room]);
    while (Bytes != nullptr) {
      bool ReadFailed = false;
      const std::size_t Got = Read(this, Bytes.get() + Size, Room - Size, ReadFailed);
      if (ReadFailed)
        return false;
      if (Got == 0)
        return true;
      Size += Got;
      if (Size == Room) {
        std::unique_ptr<char[]> Larger(new (std::nothrow) char[Room * 2]);
        if (Larger != nullptr)
          std::memcpy(Larger.get(), Bytes.get(), Size);
        Bytes = std::move(Larger);
        Room *= 2;
      }
    }
    return false;
  }

private:
  static std::size_t Read(void* Context, char* Into, std::size_t Bytes, bool& Failed)
  {
    PeekedStream& Self = *static_cast<PeekedStream*>(Context);
    if (Self.Failed) {
      Failed = true;
      return 0;
    }
    if (Self.Given < Self.Count) {
      const std::size_t Part = std::min(Bytes, Self.Count - Self.Given);
      std::memcpy(Into, Self.Head + Self.Given, Part);
      Self.Given += Part;
      return Part;
    }
    const std::size_t Got = std::fread(Into, 1, Bytes, Self.Stream);
    if (Got == 0 && std::ferror(Self.Stream))
      Failed = true;
    return Got;
  }

  std::FILE* Stream;
  char Head[4] = {};
  std::size_t Count = 0;
  std::size_t Given = 0;
  bool Failed = false;
};

// A file too small to be read in pieces, or a pipe: an ELF file read whole
// into memory, any other read as a stream of tokens.
unsigned LoadStream(ImageStore& Image, std::FILE* Stream, const LoadRules& Rules, FileReport& Report, ImageFiles& Files)
{
  PeekedStream Peeked(Stream);
  if (!Peeked.IsElf()) {
    TokenScanner Scanner(Peeked.Source(), 0, TokenScanner::ChunkChars);
    return LoadTokens(Image, Scanner, Rules, Report, Files);
  }
  std::unique_ptr<char[]> Bytes;
  std::size_t Size = 0;
  if (!Peeked.ReadAll(Bytes, Size)) {
    if (Bytes == nullptr) {
      NoteReason("%s: no memory to read it", ShownName(Rules.Name));
      return ErrOutOfMemory;
    }
    NoteFileReason(Rules.Name, errno, "cannot be read");
    return ErrOpenInput;
  }
  const TextSource Text(std::string_view(Bytes.get(), Size));
  return LoadElf(Image, Text, Rules, Report, Files);
}

// A file of at least ParallelLoadBytes: an ELF file read at its segments'
// places, any other in pieces.
unsigned LoadLargeFile(ImageStore& Image, const TextSource& File, const LoadRules& Rules, FileReport& Report,
                       ImageFiles& Files)
{
  char Head[4];
  const long long Got = File.ReadAt(Head, sizeof Head, 0);
  if (Got > 0 && IsElfStart(Head, static_cast<std::size_t>(Got)))
    return LoadElf(Image, File, Rules, Report, Files);
  return LoadSource(Image, File, Rules, WorkerCount(), Report, Files);
}

}  // namespace

unsigned LoadImage(ImageStore& Image, std::FILE* Stream, const LoadRules& Rules, ImageFiles& Files)
{
  const char* Name = Rules.Name;
  if (Files.Count() != 0 && !Image.NextFile()) {
    NoteReason("%s: no memory to check it against the files before it", ShownName(Name));
    return ErrOutOfMemory;
  }
  FileReport Report;
  unsigned Error = ErrNone;
  // A large file is loaded in pieces, one a thread (on one thread, one
  // piece): a first reading that counts no lines and keeps no notes, read
  // again token by token only when it has something to tell.
  TextSource File;
  if (File.OpenFile(Stream, ParallelLoadBytes))
    Error = LoadLargeFile(Image, File, Rules, Report, Files);
  else
    Error = LoadStream(Image, Stream, Rules, Report, Files);
  if (Error != ErrNone)
    return Error;
  Files.PlacedRecords += Report.PlacedRecords;
  return FinishFile(Rules, Report);
}

unsigned TellConsole(std::FILE* Console, const std::string& Text)
{
  std::fflush(Console);
  ClearSystemError();
  if (std::fwrite(Text.data(), 1, Text.size(), Console) == Text.size() && std::fflush(Console) == 0 &&
      !std::ferror(Console))
    return ErrNone;
  NoteSystemReason(Console == stdout ? "standard output" : "standard error", "cannot be written");
  return ErrWriteOutput;
}

namespace {

// "-sum CRC32 $0-$FFFB at $FFFC": a -sum as the reasons name it.
std::string SumText(const SumOption& Sum)
{
  return "-sum " + Sum.Shown + " " + HexValue(Sum.Start) + "-" + HexValue(Sum.End) + " at " + HexValue(Sum.At);
}

// The image address one past a -sum's value, beyond 32 bits where it runs past.
std::uint64_t ValueEnd(const SumOption& Sum)
{
  return std::uint64_t{Sum.At} + ValueBytes(Sum.Method);
}

bool Overlap(std::uint64_t FirstA, std::uint64_t EndA, std::uint64_t FirstB, std::uint64_t EndB)
{
  return FirstA < EndB && FirstB < EndA;
}

// Whether A's range holds a byte of B's value: A is then worked out after B.
bool WaitsFor(const SumOption& A, const SumOption& B)
{
  return Overlap(A.Start, std::uint64_t{A.End} + 1, B.At, ValueEnd(B));
}

// Whether a chain of ranges that hold values leads from sum From to sum To.
bool Reaches(const std::vector<SumOption>& Sums, std::size_t From, std::size_t To)
{
  std::vector<bool> Seen(Sums.size(), false);
  std::vector<std::size_t> Next{From};
  while (!Next.empty()) {
    const std::size_t At = Next.back();
    Next.pop_back();
    for (std::size_t J = 0; J < Sums.size(); ++J) {
      if (J == At || Seen[J] || !WaitsFor(Sums[At], Sums[J]))
        continue;
      if (J == To)
        return true;
      Seen[J] = true;
      Next.push_back(J);
    }
  }
  return false;
}

// The first sum after which sum I must be worked out and which in turn
// waits for I, or Sums.size() when I lies on no circle.
std::size_t CircleThrough(const std::vector<SumOption>& Sums, std::size_t I)
{
  for (std::size_t J = 0; J < Sums.size(); ++J)
    if (J != I && WaitsFor(Sums[I], Sums[J]) && Reaches(Sums, J, I))
      return J;
  return Sums.size();
}

// The order in which the values can be worked out: each time the first sum,
// in command-line order, whose range holds no value still to be worked out.
// The start check has refused circles, so every sum finds its turn.
std::vector<std::size_t> SumOrder(const std::vector<SumOption>& Sums)
{
  std::vector<std::size_t> Order;
  std::vector<bool> Done(Sums.size(), false);
  while (Order.size() < Sums.size()) {
    std::size_t Pick = Sums.size();
    for (std::size_t I = 0; I < Sums.size() && Pick == Sums.size(); ++I) {
      if (Done[I])
        continue;
      bool Ready = true;
      for (std::size_t J = 0; J < Sums.size() && Ready; ++J)
        Ready = J == I || Done[J] || !WaitsFor(Sums[I], Sums[J]);
      if (Ready)
        Pick = I;
    }
    if (Pick == Sums.size())
      break;
    Done[Pick] = true;
    Order.push_back(Pick);
  }
  return Order;
}

}  // namespace

unsigned CheckSumRanges(const SumRules& Rules)
{
  const std::vector<SumOption>& Sums = *Rules.Sums;
  const std::string Map = HexValue(Rules.MapStart) + "-" + HexValue(Rules.MapEnd);
  for (std::size_t I = 0; I < Sums.size(); ++I) {
    const SumOption& Sum = Sums[I];
    if (Sum.Start < Rules.MapStart || Sum.End > Rules.MapEnd || Sum.At < Rules.MapStart ||
        ValueEnd(Sum) - 1 > Rules.MapEnd) {
      NoteReason("%s: the range and the %u bytes of the value must lie in the map %s", SumText(Sum).c_str(),
                 ValueBytes(Sum.Method), Map.c_str());
      return ErrSumOutsideMap;
    }
    if (Overlap(Sum.At, ValueEnd(Sum), Sum.Start, std::uint64_t{Sum.End} + 1)) {
      NoteReason("%s: the value would lie in its own range", SumText(Sum).c_str());
      return ErrSumOverlap;
    }
    for (std::size_t J = 0; J < I; ++J)
      if (Overlap(Sum.At, ValueEnd(Sum), Sums[J].At, ValueEnd(Sums[J]))) {
        NoteReason("%s: the value would lie on the value of %s", SumText(Sum).c_str(), SumText(Sums[J]).c_str());
        return ErrSumOverlap;
      }
    if (Rules.Excludes != nullptr)
      for (const ImageRange& Range : *Rules.Excludes)
        if (Overlap(Sum.Start, std::uint64_t{Sum.End} + 1, Range.Start, std::uint64_t{Range.End} + 1) ||
            Overlap(Sum.At, ValueEnd(Sum), Range.Start, std::uint64_t{Range.End} + 1)) {
          NoteReason("%s: its range or value meets -exclude %s-%s", SumText(Sum).c_str(), HexValue(Range.Start).c_str(),
                     HexValue(Range.End).c_str());
          return ErrSumOverlap;
        }
    if (const std::size_t B = CircleThrough(Sums, I); B != Sums.size()) {
      NoteReason("%s: its range covers the value of %s, and the values depend on each other in a circle",
                 SumText(Sum).c_str(), SumText(Sums[B]).c_str());
      return ErrSumOverlap;
    }
  }
  return ErrNone;
}

unsigned CheckSumPlaces(const ImageStore& Image, ImageFiles& Files, const SumRules& Rules)
{
  for (const SumOption& Sum : *Rules.Sums)
    for (std::uint32_t Address = Sum.At; Address < ValueEnd(Sum); ++Address) {
      const std::size_t Offset = Address - Rules.MapStart;
      const std::uint8_t Byte = Image.At(Offset);
      if (Byte == 0x00 || Byte == 0xFF || !Image.AnyWritten(Offset, 1))
        continue;
      NoteReason("%s: writes $%02X at %s, where %s places its value",
                 WriterOf(Files, Image.Size(), static_cast<std::uint32_t>(Offset)).c_str(), unsigned{Byte},
                 HexValue(Address).c_str(), SumText(Sum).c_str());
      return ErrSumPlaceHoldsData;
    }
  return ErrNone;
}

unsigned PlaceSums(ImageStore& Image, const SumRules& Rules)
{
  const std::vector<SumOption>& Sums = *Rules.Sums;
  const std::vector<std::size_t> Order = SumOrder(Sums);
  if (Order.size() != Sums.size()) {
    NoteReason("the -sum values depend on each other in a circle");
    return ErrSumOverlap;
  }
  for (const std::size_t Index : Order) {
    const SumOption& Sum = Sums[Index];
    const std::uint32_t Value =
        ImageSum(Image, Sum.Method, Sum.Start - Rules.MapStart, Sum.End - Rules.MapStart, WorkerCount());
    const unsigned Bytes = ValueBytes(Sum.Method);
    std::uint8_t Placed[4];
    for (unsigned I = 0; I < Bytes; ++I) {
      const unsigned Shift = 8 * (Sum.LittleEndian ? I : Bytes - 1 - I);
      Placed[I] = static_cast<std::uint8_t>(Value >> Shift);
    }
    if (!Image.Write(Sum.At - Rules.MapStart, Placed, Bytes)) {
      NoteReason("no memory for the image at %s", HexValue(Sum.At).c_str());
      return ErrOutOfMemory;
    }
    if (Rules.Quiet)
      continue;
    char Line[160];
    std::snprintf(Line, sizeof Line, "%s of %s-%s at %s: 0x%0*X\n", Sum.Shown.c_str(), HexValue(Sum.Start).c_str(),
                  HexValue(Sum.End).c_str(), HexValue(Sum.At).c_str(), static_cast<int>(2 * Bytes),
                  static_cast<unsigned>(Value));
    if (unsigned Error = TellConsole(Rules.Console, Line))
      return Error;
  }
  return ErrNone;
}

namespace {

// The -win range (the latest) that holds processor address A.
const PageWindow* WindowOf(const std::vector<PageWindow>& Windows, std::uint32_t A)
{
  const PageWindow* Found = nullptr;
  for (const PageWindow& Window : Windows)
    if (A >= Window.Start && A <= Window.End)
      Found = &Window;
  return Found;
}

// Whether every byte of the block that would be written (none in an
// -exclude range) holds the erased value.
bool BlockErased(const ImageStore& Image, std::size_t Offset, std::size_t Bytes, const PageZeroRules& Rules)
{
  std::uint8_t Scratch[ImageStore::ViewScratchBytes];
  const std::uint8_t* Block = Image.View(Offset, Bytes, Scratch);
  const bool Excluding = Rules.Excludes != nullptr && MeetsRange(*Rules.Excludes, Rules.MapStart, Offset, Bytes);
  for (std::size_t I = 0; I < Bytes; ++I)
    if (Block[I] != Rules.Erased && !(Excluding && MeetsRange(*Rules.Excludes, Rules.MapStart, Offset + I, 1)))
      return false;
  return true;
}

}  // namespace

unsigned CheckExcludeRanges(const std::vector<ImageRange>& Ranges, std::uint32_t MapStart, std::uint32_t MapEnd)
{
  for (const ImageRange& Range : Ranges)
    if (Range.Start < MapStart || Range.End > MapEnd) {
      NoteReason("-exclude %s-%s: the range must lie in the map %s-%s", HexValue(Range.Start).c_str(),
                 HexValue(Range.End).c_str(), HexValue(MapStart).c_str(), HexValue(MapEnd).c_str());
      return ErrExcludeRange;
    }
  return ErrNone;
}

void ExcludeFromImage(ImageStore& Image, std::uint32_t MapStart, const std::vector<ImageRange>& Ranges)
{
  for (const ImageRange& Range : Ranges) {
    const std::size_t First = Range.Start - MapStart;
    const std::size_t Last = Range.End - MapStart;
    // Chunks never written hold the fill byte already.
    for (std::size_t Index = Image.NextWritten(First >> ImageStore::ChunkShift);
         Index < Image.ChunkCount() && Index <= (Last >> ImageStore::ChunkShift);
         Index = Image.NextWritten(Index + 1)) {
      const std::size_t ChunkStart = Index << ImageStore::ChunkShift;
      const std::size_t From = std::max(First, ChunkStart);
      const std::size_t To = std::min(Last, ChunkStart + Image.ChunkSize(Index) - 1);
      std::memset(Image.ChunkForWriting(Index) + (From - ChunkStart), Image.Fill(), To - From + 1);
    }
  }
}

unsigned CheckBankedPageZero(const ImageStore& Image, const PageZeroRules& Rules)
{
  if (!Rules.Banked || Rules.MapStart > PageOffsetMask || Rules.Windows->empty())
    return ErrNone;
  const ProcessorPages& Pages = Rules.Banks.Pages;
  const std::uint32_t Last = std::min(Rules.MapEnd, PageOffsetMask);
  for (std::uint32_t At = Rules.MapStart; At <= Last; At += Rules.BlockSize) {
    // A record of page $00 is read back by the page its first address has.
    const std::uint32_t Window = WindowAddrOf(At);
    const PageRun& Run = Pages.RunOf(Window);
    const std::size_t Offset = At - Rules.MapStart;
    if (!Run.Placed || Run.Page == 0 ||
        BlockErased(Image, Offset, std::min<std::size_t>(Rules.BlockSize, Image.Size() - Offset), Rules))
      continue;
    const PageWindow* Range = WindowOf(*Rules.Windows, Window);
    NoteReason("-ob: the block at %s is written as %s, which -win %04X %04X %X reads back on page %s",
               HexValue(At).c_str(), PagedAddressText(At).c_str(), static_cast<unsigned>(Range->Start),
               static_cast<unsigned>(Range->End), static_cast<unsigned>(Range->Page), PageNumberText(Run.Page).c_str());
    return ErrPageZeroUnderWin;
  }
  return ErrNone;
}

unsigned PlanMove(const ImageStore& Image, const EmitRules& Rules, std::vector<std::size_t>& LeftOut)
{
  MoveClash Clash{};
  if (PlanHookedMove(Image, Rules, LeftOut, Clash))
    return ErrNone;
  NoteReason("-lp: the block at %s would be written over the block at %s, and records wrote both",
             HexValue(std::uint64_t{Rules.MapStart} + Clash.Moved).c_str(),
             HexValue(std::uint64_t{Rules.MapStart} + Clash.Onto).c_str());
  return ErrLpOverlap;
}

unsigned EmitImage(const ImageStore& Image, const EmitRules& Rules, std::FILE* Out, const char* Name, unsigned Threads,
                   int PlaceDescriptor)
{
  const WriteResult Result = WriteImage(Image, Rules, Out, Threads, PlaceDescriptor);
  if (Result.Error == ErrWriteOutput)
    NoteFileReason(Name, Result.SystemError, "cannot be written");
  else if (Result.Error == ErrOutOfMemory)
    NoteReason("no memory for the output");
  return Result.Error;
}
