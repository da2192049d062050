/*
 * Reads the segments of an ELF file and writes them one after another into the image. A segment is
 * cut into pieces, all its pieces are checked against the pages and the map, and then each is
 * clipped to the map and written through RecordWrites, which finds contradictions with earlier
 * writes. The counts reach the report last, for a segment that met no error. Pieces and the read
 * buffer are reused from segment to segment, so the steps must keep this order. The first refused
 * segment ends the load.
 */
#include "load/ElfLoad.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Errors.h"
#include "codec/ElfFile.h"
#include "load/RefusalReasons.h"
#include "messages/Diagnostics.h"
#include "messages/HexText.h"
#include "pages/PageLayout.h"
#include "platform/NativeNames.h"
#include "platform/Workers.h"

namespace {

// A run of a segment's bytes that goes to one place: the whole segment, or
// in banked input a part of it at processor addresses, cut at the ends of
// the processor's quarters as an S1 record is.
struct SegmentPiece {
  std::uint32_t LoadAddr;  // before the load offset
  std::uint64_t From;      // its first byte among the segment's
  std::uint64_t Bytes;
  bool Refused;     // on no page, or past $FFFF: -crop leaves it out
  BankRefusal Why;  // for a refused piece
  bool Unpaged;     // named by processor addresses from Processor on
  std::uint32_t Processor;
};

// What the placing of one segment met.
struct SegmentOutcome {
  // All five are byte counts. The last two count bytes placed on pages that the map's own rule
  // gave the fixed windows.
  std::uint64_t Placed = 0;
  std::uint64_t LeftOut = 0;
  std::uint64_t Excluded = 0;
  std::uint64_t DefaultLow = 0;
  std::uint64_t DefaultHigh = 0;
};

// One object serves all segments of a file: constructing Writes enters the file in Files, so a
// second object would enter it twice.
class SegmentLoad {
public:
  SegmentLoad(ImageStore& Image, const TextSource& Text, const LoadRules& Rules, FileReport& Report, ImageFiles& Files)
      : Image(Image), Text(Text), Rules(Rules), Report(Report), Writes(Image, Files, Rules, Report, InputFormat::Elf),
        Name(ShownName(Rules.Name))
  {
  }

  [[nodiscard]] unsigned Place(const ElfSegment& Segment);
  // The buffer is allocated without exceptions, so a failure shows as null here; this must be
  // asked before the first Place, which reads into the buffer unasked.
  bool Ready() const { return Buffer != nullptr; }

private:
  static constexpr std::size_t BufferBytes = std::size_t{1} << 20;
  static constexpr std::uint64_t PartBytes = std::uint64_t{1} << 20;  // the least a thread's part holds

  std::string Where(const ElfSegment& Segment) const { return PlaceText(Name, InputFormat::Elf, Segment.Index + 1u); }
  unsigned Cut(const ElfSegment& Segment, SegmentOutcome& Outcome);
  void CutAtQuarters(const ElfSegment& Segment, SegmentOutcome& Outcome);
  unsigned Refused(const ElfSegment& Segment, const BankRefusal& Why, SegmentOutcome& Outcome);
  unsigned CheckMap(const ElfSegment& Segment);
  unsigned WritePiece(const ElfSegment& Segment, const SegmentPiece& Piece, const PieceInMap& Span);
  unsigned WriteInParts(const ElfSegment& Segment, const SegmentPiece& Piece, const PieceInMap& Span);
  void Tally(const ElfSegment& Segment, const SegmentOutcome& Outcome);

  ImageStore& Image;
  const TextSource& Text;
  const LoadRules& Rules;
  FileReport& Report;
  RecordWrites Writes;
  const char* Name;
  std::vector<SegmentPiece> Pieces;
  std::unique_ptr<std::uint8_t[]> Buffer{new (std::nothrow) std::uint8_t[BufferBytes]};
};

// Walks the segment from its first address, ending a piece at the end of the quarter it lies in,
// since neighbouring quarters may lie on pages far apart in the image.
void SegmentLoad::CutAtQuarters(const ElfSegment& Segment, SegmentOutcome& Outcome)
{
  const ProcessorPages& Pages = Rules.Banks.Pages;
  std::uint32_t A = Segment.Address;
  for (std::uint64_t From = 0; From < Segment.Bytes;) {
    // The processor has no addresses from here on, so the rest of the segment becomes one refused
    // piece. Its load address of 0 is a filler that nothing may write to.
    if (A > ProcessorTop) {
      Pieces.push_back(
          SegmentPiece{0, From, Segment.Bytes - From, true, BankRefusal{BankFault::PastTop, 0, A}, true, A});
      return;
    }
    // The bytes up to the quarter's end, or fewer if the segment ends first. With quarters of
    // $4000 bytes, $20 bytes at $7FF0 give $7FFF - $7FF0 + 1 = $10 bytes, then another $10 from
    // $8000.
    const std::uint32_t Bytes =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(Segment.Bytes - From, (A | (QuarterBytes - 1)) - A + 1));
    const PageRun& Run = Pages.RunOf(A);
    // A quarter on no page is recorded as refused and the walk goes on, so that under -crop the
    // quarters after it can still be placed.
    Pieces.push_back(
        SegmentPiece{PlacedAddress(Run, A), From, Bytes, !Run.Placed, BankRefusal{BankFault::NoPage, 0, A}, true, A});
    Outcome.DefaultLow += Pages.DefaultLowBytes(A, Bytes);
    Outcome.DefaultHigh += Pages.DefaultHighBytes(A, Bytes);
    A += Bytes;
    From += Bytes;
  }
}

// The pieces of a segment: 0, or the refusal of the whole segment.
unsigned SegmentLoad::Cut(const ElfSegment& Segment, SegmentOutcome& Outcome)
{
  Pieces.clear();
  const std::uint32_t Address = Segment.Address;
  if (!Rules.Banked) {
    Pieces.push_back(SegmentPiece{Address, 0, Segment.Bytes, false, {}, false, 0});
    return ErrNone;
  }
  // In banked input a low address is a processor address, as in an S1 record; from the limit on it
  // holds a page and a window address, and the segment stays in one piece.
  if (Address < S1AddressLimit) {
    CutAtQuarters(Segment, Outcome);
    return ErrNone;
  }
  std::uint32_t LoadAddr = 0;
  if (const BankRefusal Why = PagedPlace(Rules.Banks, Address, LoadAddr); Why.Fault != BankFault::None)
    return Refused(Segment, Why, Outcome);
  Pieces.push_back(SegmentPiece{LoadAddr, 0, Segment.Bytes, false, {}, false, 0});
  return ErrNone;
}

// A segment no page holds: refused, or under -crop left out.
unsigned SegmentLoad::Refused(const ElfSegment& Segment, const BankRefusal& Why, SegmentOutcome& Outcome)
{
  if (Rules.Crop && !KindRefusal(Why.Fault)) {
    // Pieces is still empty here, so Place writes nothing and goes straight to Tally, which
    // reports the whole segment as left out.
    Outcome.LeftOut = Segment.Bytes;
    return ErrNone;
  }
  NoteReason("%s: %s", Where(Segment).c_str(), BankRefusalText(Why, Rules.Banks).c_str());
  return ErrBankAddress;
}

// Every piece on a page and in the map, unless -crop leaves the rest out.
unsigned SegmentLoad::CheckMap(const ElfSegment& Segment)
{
  // All pieces are looked at before the first is written, so a segment refused here leaves no part
  // of itself in the image. Missing pages are reported ahead of places outside the map.
  for (const SegmentPiece& Piece : Pieces)
    if (Piece.Refused && !Rules.Crop) {
      NoteReason("%s: %s", Where(Segment).c_str(), BankRefusalText(Piece.Why, Rules.Banks).c_str());
      return ErrBankAddress;
    }
  for (const SegmentPiece& Piece : Pieces) {
    if (Piece.Refused || Rules.Crop)
      continue;
    const PieceInMap Span = InMap(Rules, Image.Size(), RecordPiece{Piece.LoadAddr, 0, Piece.Bytes, false});
    if (Span.Whole)
      continue;
    const bool NoPage = Piece.Unpaged && InWindow(Piece.Processor);
    // The sum is taken in 32 bits and may wrap: a load offset of $FFFF8000 moves $9000 down to
    // $1000.
    const std::string Image32 = HexValue(std::uint32_t{Piece.LoadAddr + Rules.LoadOffset});
    if (Pieces.size() == 1)
      NoteReason("%s: %s at %s (image address %s) %s outside the map %s", Where(Segment).c_str(),
                 Counted(Segment.Bytes, "byte", "bytes").c_str(), HexValue(Segment.Address).c_str(), Image32.c_str(),
                 Segment.Bytes == 1 ? "is" : "are", MapText(Rules, NoPage).c_str());
    else
      NoteReason("%s: %s at %s, cut at the processor's quarters: its %s from %s (image address %s) %s outside the "
                 "map %s",
                 Where(Segment).c_str(), Counted(Segment.Bytes, "byte", "bytes").c_str(),
                 HexValue(Segment.Address).c_str(), Counted(Piece.Bytes, "byte", "bytes").c_str(),
                 HexValue(Piece.Processor).c_str(), Image32.c_str(), Piece.Bytes == 1 ? "is" : "are",
                 MapText(Rules, NoPage).c_str());
    return ErrNotInMap;
  }
  return ErrNone;
}

// The bytes of a piece that lie in the map, read from the file a block at
// a time and written as records of at most 255 bytes, as the writes of
// every other reader are.
unsigned SegmentLoad::WritePiece(const ElfSegment& Segment, const SegmentPiece& Piece, const PieceInMap& Span)
{
  // Skip is what the map cuts off the piece's front, and the file position must move with it. A
  // piece that starts at $7F00 with the map at $8000 has Skip $100 and image offset 0, and is read
  // from $100 bytes into the piece.
  const std::uint64_t Skip = Span.From - Span.Start;
  std::uint64_t Offset = Span.From - Rules.MapStart;
  std::uint64_t Place = Segment.Offset + Piece.From + Skip;
  for (std::uint64_t Left = Span.To - Span.From; Left != 0;) {
    const std::size_t Block = static_cast<std::size_t>(std::min<std::uint64_t>(Left, BufferBytes));
    const long long Got = Text.ReadAt(reinterpret_cast<char*>(Buffer.get()), Block, Place);
    // A short read is a failure as well, since the block was sized to bytes the segment claims to
    // have in the file.
    if (Got != static_cast<long long>(Block)) {
      NoteReason("%s: cannot be read: the file ended or failed at offset %s", Where(Segment).c_str(),
                 HexValue(Place).c_str());
      return ErrOpenInput;
    }
    // Records start afresh in each block: a full block of 1048576 bytes gives 4112 records of 255
    // bytes and one of 16.
    for (std::size_t At = 0; At < Block; At += RecordWrites::MaxRecordBytes) {
      const std::size_t Bytes = std::min(RecordWrites::MaxRecordBytes, Block - At);
      // File position less the piece's start in the file is the distance into the piece, with Skip
      // already in it. For a piece at processor address $8000 read from its start, the second
      // record begins at $80FF. For a paged piece the value is not used.
      const std::uint32_t First =
          Piece.Processor + static_cast<std::uint32_t>(Place - Segment.Offset - Piece.From + At);
      if (unsigned Error =
              Writes.Write(static_cast<std::size_t>(Offset + At), Buffer.get() + At, Bytes, Piece.Unpaged, First))
        return Error;
    }
    Offset += Block;
    Place += Block;
    Left -= Block;
  }
  return ErrNone;
}

// A long piece of linear input is read and written in parts, one a
// thread, each part whole chunks of the image, so that no two threads
// write one chunk; what the writes met is then taken in file order, as if
// one thread had written them.
unsigned SegmentLoad::WriteInParts(const ElfSegment& Segment, const SegmentPiece& Piece, const PieceInMap& Span)
{
  const std::uint64_t First = Span.From - Rules.MapStart;
  const std::uint64_t Bytes = Span.To - Span.From;
  const std::uint64_t Place = Segment.Offset + Piece.From + (Span.From - Span.Start);
  // The caller comes here with at least two parts' worth of bytes and more than one worker, so
  // Parts is at least 2 and the divisions by it hold.
  const unsigned Parts = static_cast<unsigned>(std::min<std::uint64_t>(WorkerCount(), Bytes / PartBytes));
  // Each part starts on a chunk's boundary of the image.
  const auto Start = [&](unsigned Part) -> std::uint64_t {
    // The first part begins where the piece does, even inside a chunk: the part after it starts on
    // a boundary, so that chunk has one writer.
    if (Part == 0)
      return 0;
    // Rounded down as an image offset, then made relative to the piece. Were chunks $1000 bytes,
    // First $100 and parts of $100000 bytes would put part 1 at $100100, rounded to $100000, and
    // so $FFF00 into the piece.
    const std::uint64_t At = (First + Bytes / Parts * Part) & ~std::uint64_t{ImageStore::ChunkBytes - 1};
    return At - First;
  };
  struct PartOutcome {
    ImageStore::WriteCheck Check;
    unsigned Error = ErrNone;
  };
  // One slot for each part, so the threads share no result and need no lock; for the same reason
  // each has a buffer of its own.
  std::vector<PartOutcome> Met(Parts);
  const bool Ran = RunWorkers(Parts, [&](unsigned Part) {
    std::unique_ptr<std::uint8_t[]> Own(new (std::nothrow) std::uint8_t[BufferBytes]);
    PartOutcome& Mine = Met[Part];
    if (Own == nullptr) {
      Mine.Error = ErrOutOfMemory;
      return;
    }
    // The last part runs to the end of the piece and so takes up the remainder that the division
    // dropped.
    const std::uint64_t End = Part + 1 == Parts ? Bytes : Start(Part + 1);
    // A conflict with an earlier file refuses the load anyway, so the part stops there; the other
    // parts run on.
    for (std::uint64_t At = Start(Part); At < End && Mine.Check.Conflict == ImageStore::WriteCheck::None;) {
      const std::size_t Block = static_cast<std::size_t>(std::min<std::uint64_t>(End - At, BufferBytes));
      if (Text.ReadAt(reinterpret_cast<char*>(Own.get()), Block, Place + At) != static_cast<long long>(Block)) {
        Mine.Error = ErrOpenInput;
        return;
      }
      if (!Image.WriteChecked(static_cast<std::size_t>(First + At), Own.get(), Block, Mine.Check)) {
        Mine.Error = ErrOutOfMemory;
        return;
      }
      At += Block;
    }
  });
  // Going through the parts in order makes the refusal that is reported the one earliest in the
  // file, whichever thread finished first.
  for (const PartOutcome& Part : Met) {
    if (!Ran || Part.Error == ErrOutOfMemory) {
      NoteReason("%s: no memory for the image", Where(Segment).c_str());
      return ErrOutOfMemory;
    }
    if (Part.Error != ErrNone) {
      NoteReason("%s: cannot be read: the file ended or failed", Where(Segment).c_str());
      return Part.Error;
    }
    if (unsigned Error = Writes.Met(Part.Check))
      return Error;
  }
  // Noted after the parts' checks are taken: Met searches the log for the earlier writer of a
  // changed byte, and would find this segment itself if its notes were already there.
  return Writes.Noted(static_cast<std::size_t>(First), static_cast<std::size_t>(Bytes));
}

void SegmentLoad::Tally(const ElfSegment& Segment, const SegmentOutcome& Outcome)
{
  const std::uint64_t Line = Segment.Index + 1u;
  Report.SawRecord = true;
  Report.SawData = true;
  ++Report.Tokens;
  // A segment counts as one record, however many pieces it was cut into.
  Report.PlacedRecords += Outcome.Placed != 0 ? 1 : 0;
  if (Outcome.LeftOut != 0) {
    // The line is kept from the first segment that left bytes out; the old count, read before it
    // goes up, tells whether this is the first.
    Report.CroppedLine = Report.CroppedRecords++ == 0 ? Line : Report.CroppedLine;
    Report.CroppedBytes += Outcome.LeftOut;
  }
  if (Outcome.Excluded != 0) {
    Report.ExcludedLine = Report.ExcludedRecords++ == 0 ? Line : Report.ExcludedLine;
    Report.ExcludedBytes += Outcome.Excluded;
  }
  if (Outcome.DefaultLow != 0) {
    // Here the byte total still being 0 marks the first segment, so it must be tested before the
    // new bytes are added.
    Report.DefaultLowLine = Report.DefaultLowBytes == 0 ? Line : Report.DefaultLowLine;
    Report.DefaultLowBytes += Outcome.DefaultLow;
  }
  if (Outcome.DefaultHigh != 0) {
    Report.DefaultHighLine = Report.DefaultHighBytes == 0 ? Line : Report.DefaultHighLine;
    Report.DefaultHighBytes += Outcome.DefaultHigh;
  }
}

unsigned SegmentLoad::Place(const ElfSegment& Segment)
{
  // Set before anything is written, as the notes and messages of Writes take their line from it.
  Writes.Line = Segment.Index + 1u;
  SegmentOutcome Outcome;
  if (unsigned Error = Cut(Segment, Outcome))
    return Error;
  if (unsigned Error = CheckMap(Segment))
    return Error;
  for (const SegmentPiece& Piece : Pieces) {
    const PieceInMap Span = InMap(Rules, Image.Size(), RecordPiece{Piece.LoadAddr, 0, Piece.Bytes, false});
    // Refused is asked first because such a piece's load address, and so its span, may mean
    // nothing. An empty span is a piece wholly outside the map.
    if (Piece.Refused || Span.From >= Span.To) {
      Outcome.LeftOut += Piece.Bytes;
      continue;
    }
    const std::uint64_t Bytes = Span.To - Span.From;
    Outcome.LeftOut += Piece.Bytes - Bytes;
    Outcome.Placed += Bytes;
    if (Rules.Excludes != nullptr)
      Outcome.Excluded += ExcludedBytes(*Rules.Excludes, Span.From, static_cast<std::size_t>(Bytes));
    // Banked input stays on one thread: WriteInParts neither compares nor keeps the names of
    // bytes. The size asked for gives at least two parts.
    const bool InParts = !Rules.Banked && Bytes >= 2 * PartBytes && WorkerCount() > 1;
    if (unsigned Error = InParts ? WriteInParts(Segment, Piece, Span) : WritePiece(Segment, Piece, Span))
      return Error;
  }
  Tally(Segment, Outcome);
  return ErrNone;
}

}  // namespace

unsigned LoadElf(ImageStore& Image, const TextSource& Text, const LoadRules& Rules, FileReport& Report,
                 ImageFiles& Files)
{
  // Starts from an empty report, with the format set at once, since the wording of later messages
  // depends on it.
  Report = FileReport{};
  Report.Format = InputFormat::Elf;
  std::vector<ElfSegment> Segments;
  std::string Reason;
  if (unsigned Error = ReadElfSegments(Text, Segments, Reason)) {
    // A failed read leaves the wording to NoteFileReason; any other error comes with its own text
    // in Reason.
    if (Error == ErrOpenInput)
      NoteFileReason(Rules.Name, 0, "cannot be read");
    else
      NoteReason("%s: %s", ShownName(Rules.Name), Reason.c_str());
    return Error;
  }
  SegmentLoad Load(Image, Text, Rules, Report, Files);
  if (!Load.Ready()) {
    NoteReason("%s: no memory to read it", ShownName(Rules.Name));
    return ErrOutOfMemory;
  }
  for (const ElfSegment& Segment : Segments)
    if (unsigned Error = Load.Place(Segment))
      return Error;
  return ErrNone;
}
