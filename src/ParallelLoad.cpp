#include "ParallelLoad.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Errors.h"
#include "FileLoad.h"
#include "GrowingList.h"
#include "StrictCheck.h"
#include "TokenScanner.h"
#include "Workers.h"

// How pieces share the image. The image is cut into regions of 64 KiB; a
// region belongs to the first piece that writes into it, and only that
// piece writes it while the pieces run; a piece that meets a region of
// another marks it shared and leaves it. Every piece reads its stretch of
// the file through a buffer of its own and notes which stretches of text
// wrote to which region. Once all have ended, every shared region is made
// again from the fill byte by reading the stretches of every piece that
// touched it, in file order. That second reading is itself spread over the
// threads: the stretches, taken region by region, are cut into parts of
// about equal length, and each part reads its own in file order; a region
// whose stretches fall into two or more parts is made by each part in a
// room of its own, with a note of which bytes it wrote, and the rooms are
// laid over each other in file order at the end. So no input costs much
// more than reading it once on one thread: an input whose records ascend
// shares only the regions where two pieces meet, and one that jumps about
// the map or writes the same places again and again is read twice, both
// times on every thread.
namespace {

constexpr unsigned RegionShift = 16;
constexpr std::size_t RegionBytes = std::size_t{1} << RegionShift;

// How much a piece reads at a time, and the window of the second reading.
constexpr std::size_t PieceReadBytes = std::size_t{256} << 10;
constexpr std::size_t WindowBytes = std::size_t{256} << 10;

// The records of text [Begin, End) wrote into region Region.
struct Note {
  std::uint64_t Begin;
  std::uint64_t End;
  std::size_t Region;
};

struct Piece {
  std::uint64_t Begin = 0;  // the piece reads the tokens that begin in [Begin, End)
  std::uint64_t End = 0;
  bool SawToken = false;
  bool SawRecord = false;  // a token began "S" and a digit
  bool SawEnd = false;     // a termination record
  bool SawData = false;    // a data record
  std::uint64_t PlacedRecords = 0;  // data records that wrote at least one byte
  StrictFileState Strict;
  GrowingList<Note> Notes;
};

// A piece's stop for anything the user is to be told of (a refusal, a
// token -strict would refuse, a byte written again with another value,
// data left out): the file is then loaded again token by token.
constexpr unsigned NeedsFullLoad = ErrLastCode + 1;

// A region's owner: 0 or the owning piece's index + 1; SharedBit once
// another piece met it.
constexpr std::uint32_t SharedBit = 0x80000000u;
constexpr std::uint32_t OwnerBits = SharedBit - 1;

// A region made again by one part of the second reading, when other parts
// make it too: its bytes, and which of them the part wrote.
struct Room {
  std::size_t Region = 0;
  std::unique_ptr<std::uint8_t[]> Bytes;
  std::unique_ptr<bool[]> Written;
};

// One part of the second reading: its stretches in file order, and the
// regions it shares with the parts before and after it.
struct ReadPart {
  std::unique_ptr<Note[]> Touches;
  std::size_t Count = 0;
  Room Rooms[2];
  unsigned Error = ErrNone;
};

// What the second reading knows of each shared region: where its stretches
// begin in the whole length of all stretches (region by region), how much
// of it has been handed out, and whether it has been made fill again.
struct RegionPlan {
  std::uint64_t Start = 0;
  std::uint64_t Length = 0;
  std::uint64_t Placed = 0;
  bool Split = false;
  bool Filled = false;
};

// A scanner's characters from a place of the text on.
struct Cursor {
  const TextSource* Text;
  std::uint64_t Place;

  static std::size_t Read(void* Context, char* Into, std::size_t Bytes, bool& Failed)
  {
    Cursor& Self = *static_cast<Cursor*>(Context);
    const long long Got = Self.Text->ReadAt(Into, Bytes, Self.Place);
    if (Got < 0) {
      Failed = true;
      return 0;
    }
    Self.Place += static_cast<std::uint64_t>(Got);
    return static_cast<std::size_t>(Got);
  }
};

class Load {
public:
  Load(ImageStore& Image, const TextSource& Text, const LoadRules& Rules)
      : Image(Image), Text(Text), Rules(Rules), AgainRules(Rules)
  {
    // The second reading reads tokens the pieces have checked already.
    AgainRules.CheckTokens = false;
  }

  unsigned Run(unsigned Count);

private:
  void ReadPiece(unsigned Index);
  unsigned WriteOwned(Piece& Part, std::uint32_t Me, std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes,
                      std::uint64_t TokenBegin, std::uint64_t TokenEnd);
  // A checked write of the second reading; a byte changed notes Changed.
  bool WriteAgain(std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes);
  unsigned RemakeShared(unsigned Threads);
  void ReadSharedPart(ReadPart& Part, RegionPlan* Plans);
  void FillRegion(std::size_t Region);
  unsigned ReadAgain(const Note& Touch, std::uint8_t* Room, bool* Written, std::unique_ptr<char[]>& Window,
                     std::uint64_t& WindowStart, std::size_t& WindowLength);

  std::size_t RegionEnd(std::size_t Region) const
  {
    return std::min((Region + 1) << RegionShift, Image.Size());
  }

  ImageStore& Image;
  const TextSource& Text;
  const LoadRules& Rules;
  LoadRules AgainRules;
  std::vector<Piece> Pieces;
  std::atomic<bool> Changed{false};  // the second reading gave a byte of the file another value
  std::unique_ptr<std::atomic<std::uint32_t>[]> Owner;
  std::size_t Regions = 0;
  // A piece met something to tell or was refused: every piece may stop, as
  // the file is loaded again token by token.
  std::atomic<bool> Stopped{false};

public:
  bool SawRecord = false;  // some piece met a token that begins "S" and a digit
  std::uint64_t PlacedRecords = 0;
};

bool Load::WriteAgain(std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes)
{
  ImageStore::WriteCheck Check;
  if (!Image.WriteChecked(Offset, Data, Bytes, Check))
    return false;
  if (Check.Changed != 0 || Check.Conflict != ImageStore::WriteCheck::None)
    Changed.store(true, std::memory_order_relaxed);
  return true;
}

unsigned Load::WriteOwned(Piece& Part, std::uint32_t Me, std::size_t Offset, const std::uint8_t* Data,
                          std::size_t Bytes, std::uint64_t TokenBegin, std::uint64_t TokenEnd)
{
  while (Bytes != 0) {
    const std::size_t Region = Offset >> RegionShift;
    const std::size_t Within = Offset & (RegionBytes - 1);
    const std::size_t Span = std::min(Bytes, RegionBytes - Within);
    Note* Last = Part.Notes.Last();
    if (Last != nullptr && Last->Region == Region)
      Last->End = TokenEnd;
    else if (!Part.Notes.Add(Note{TokenBegin, TokenEnd, Region}))
      return ErrOutOfMemory;
    std::atomic<std::uint32_t>& Slot = Owner[Region];
    std::uint32_t Holder = Slot.load(std::memory_order_relaxed);
    if (Holder == 0 && Slot.compare_exchange_strong(Holder, Me, std::memory_order_relaxed))
      Holder = Me;
    if ((Holder & OwnerBits) == Me) {
      ImageStore::WriteCheck Check;
      if (!Image.WriteChecked(Offset, Data, Span, Check))
        return ErrOutOfMemory;
      // A piece's writes to a byte follow each other in file order: a
      // change among them is a change in the file.
      if (Check.Changed != 0 || Check.Conflict != ImageStore::WriteCheck::None)
        return NeedsFullLoad;
    } else if ((Holder & SharedBit) == 0) {
      Slot.fetch_or(SharedBit, std::memory_order_relaxed);
    }
    Offset += Span;
    Data += Span;
    Bytes -= Span;
  }
  return ErrNone;
}

void Load::ReadPiece(unsigned Index)
{
  Piece& Part = Pieces[Index];
  const std::uint32_t Me = Index + 1;
  // From the character before the piece: a token that runs into the piece
  // from before belongs to the piece before.
  const std::uint64_t From = Part.Begin == 0 ? 0 : Part.Begin - 1;
  Cursor At{&Text, From};
  TokenScanner Scanner(TokenScanner::Source{Cursor::Read, &At}, From, PieceReadBytes);
  Scanner.LeaveLinesUncounted();
  if (!Scanner.Ready()) {
    Stopped.store(true, std::memory_order_relaxed);
    return;
  }
  SRecDataRec SRecData{};
  for (;;) {
    if (Stopped.load(std::memory_order_relaxed))
      return;
    const TokenScanner::Scan Found = Scanner.Next();
    if (Found == TokenScanner::Scan::End)
      return;
    unsigned Error = ErrNone;
    const std::uint64_t TokenAt = Scanner.TokenPlace();
    if (Found == TokenScanner::Scan::ReadError) {
      Error = ErrOpenInput;
    } else {
      if (TokenAt < Part.Begin)
        continue;
      if (TokenAt >= Part.End)
        return;
      Part.SawToken = true;
      Part.SawRecord = Part.SawRecord || LooksLikeRecord(Scanner.Token());
      const std::uint64_t TokenEnd = TokenAt + Scanner.Token().size();
      const auto Write = [&](std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes) {
        return WriteOwned(Part, Me, Offset, Data, Bytes, TokenAt, TokenEnd);
      };
      TokenOutcome Outcome;
      Error = PlaceToken(Scanner.Token(), Rules, Image.Size(), SRecData, Part.Strict, Write, Outcome);
      if (Outcome.Check != ErrNone || Outcome.LeftOut != 0)
        Error = NeedsFullLoad;
      // Data after a termination record is told of, with its lines.
      Part.SawEnd = Part.SawEnd || SRecData.RecType == RecTypeEnd;
      Part.SawData = Part.SawData || SRecData.RecType == RecTypeData;
      if (Error == ErrNone && Part.SawEnd && SRecData.RecType == RecTypeData)
        Error = NeedsFullLoad;
      Part.PlacedRecords += Outcome.Placed != 0 ? 1 : 0;
    }
    if (Error != ErrNone) {
      Stopped.store(true, std::memory_order_relaxed);
      return;
    }
  }
}

void Load::FillRegion(std::size_t Region)
{
  // Only the chunks that were written hold anything else than the fill.
  for (std::size_t Chunk = (Region << RegionShift) >> ImageStore::ChunkShift;
       Chunk < Image.ChunkCount() && (Chunk << ImageStore::ChunkShift) < RegionEnd(Region); ++Chunk)
    Image.ForgetChunk(Chunk);
}

unsigned Load::ReadAgain(const Note& Touch, std::uint8_t* Room, bool* Written, std::unique_ptr<char[]>& Window,
                         std::uint64_t& WindowStart, std::size_t& WindowLength)
{
  // Only the bytes that fall in the region are written: into the image, or
  // into the part's room for it.
  const std::size_t RegionStart = Touch.Region << RegionShift;
  const std::size_t End = RegionEnd(Touch.Region);
  bool Placed = true;
  const auto Write = [&](std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes) -> unsigned {
    const std::size_t From = std::max(Offset, RegionStart);
    const std::size_t To = std::min(Offset + Bytes, End);
    if (From >= To)
      return ErrNone;
    if (Room == nullptr) {
      Placed = WriteAgain(From, Data + (From - Offset), To - From) && Placed;
      return ErrNone;
    }
    for (std::size_t I = From - RegionStart; I < To - RegionStart; ++I)
      if (Written[I] && Room[I] != Data[RegionStart + I - Offset])
        Changed.store(true, std::memory_order_relaxed);
    std::memcpy(Room + (From - RegionStart), Data + (From - Offset), To - From);
    std::fill(Written + (From - RegionStart), Written + (To - RegionStart), true);
    return ErrNone;
  };
  SRecDataRec SRecData{};
  StrictFileState Strict;
  TokenOutcome Outcome;
  if (Touch.End - Touch.Begin > WindowBytes) {
    // A long stretch is read through a scanner of its own.
    Cursor At{&Text, Touch.Begin};
    TokenScanner Scanner(TokenScanner::Source{Cursor::Read, &At}, Touch.Begin, PieceReadBytes);
    if (!Scanner.Ready())
      return ErrOutOfMemory;
    for (;;) {
      const TokenScanner::Scan Found = Scanner.Next();
      if (Found == TokenScanner::Scan::ReadError)
        return ErrOpenInput;
      if (Found == TokenScanner::Scan::End || Scanner.TokenPlace() >= Touch.End)
        break;
      // These tokens were all read once without fault.
      (void)PlaceToken(Scanner.Token(), AgainRules, Image.Size(), SRecData, Strict, Write, Outcome);
    }
    return Placed ? ErrNone : ErrOutOfMemory;
  }
  if (Touch.Begin < WindowStart || Touch.End > WindowStart + WindowLength) {
    // A new window from the stretch's start; it holds what follows it too.
    WindowStart = Touch.Begin;
    WindowLength = 0;
    while (WindowLength < WindowBytes) {
      const long long Got = Text.ReadAt(Window.get() + WindowLength, WindowBytes - WindowLength, WindowStart + WindowLength);
      if (Got < 0)
        return ErrOpenInput;
      if (Got == 0)
        break;
      WindowLength += static_cast<std::size_t>(Got);
    }
  }
  // The text may have grown shorter since it was first read: what is there.
  const std::string_view Stretch(Window.get() + (Touch.Begin - WindowStart),
                                 static_cast<std::size_t>(std::min(Touch.End, WindowStart + WindowLength) - Touch.Begin));
  for (std::size_t Begin = 0; Begin < Stretch.size();) {
    if (IsTokenSpace(Stretch[Begin])) {
      ++Begin;
      continue;
    }
    const std::size_t TokenEnd = FindTokenSpace(Stretch.data(), Begin, Stretch.size());
    (void)PlaceToken(Stretch.substr(Begin, TokenEnd - Begin), AgainRules, Image.Size(), SRecData, Strict, Write,
                    Outcome);
    Begin = TokenEnd;
  }
  return Placed ? ErrNone : ErrOutOfMemory;
}

void Load::ReadSharedPart(ReadPart& Part, RegionPlan* Plans)
{
  std::unique_ptr<char[]> Window(new (std::nothrow) char[WindowBytes]);
  if (!Window) {
    Part.Error = ErrOutOfMemory;
    return;
  }
  std::uint64_t WindowStart = 0;
  std::size_t WindowLength = 0;
  for (std::size_t I = 0; I < Part.Count; ++I) {
    const Note& Touch = Part.Touches[I];
    RegionPlan& Plan = Plans[Touch.Region];
    std::uint8_t* Target = nullptr;
    bool* Written = nullptr;
    if (!Plan.Split) {
      // The part's own region: made fill again, then written in place.
      if (!Plan.Filled)
        FillRegion(Touch.Region);
      Plan.Filled = true;
    } else {
      Room* Own = Part.Rooms[0].Bytes && Part.Rooms[0].Region == Touch.Region ? &Part.Rooms[0]
                  : Part.Rooms[1].Bytes && Part.Rooms[1].Region == Touch.Region ? &Part.Rooms[1]
                  : !Part.Rooms[0].Bytes ? &Part.Rooms[0] : &Part.Rooms[1];
      if (!Own->Bytes) {
        Own->Region = Touch.Region;
        Own->Bytes.reset(new (std::nothrow) std::uint8_t[RegionBytes]);
        Own->Written.reset(new (std::nothrow) bool[RegionBytes]());
      }
      if (!Own->Bytes || !Own->Written) {
        Part.Error = ErrOutOfMemory;
        return;
      }
      Target = Own->Bytes.get();
      Written = Own->Written.get();
    }
    if (unsigned Error = ReadAgain(Touch, Target, Written, Window, WindowStart, WindowLength)) {
      Part.Error = Error;
      return;
    }
  }
}

unsigned Load::RemakeShared(unsigned Threads)
{
  // Each shared region's stretches, in file order, are handed to the parts
  // by their place in the whole length: a part takes about 1/Threads of it,
  // so a region written over and over is split between parts, and each part
  // reads its stretches in file order.
  const auto IsShared = [&](std::size_t Region) {
    return (Owner[Region].load(std::memory_order_relaxed) & SharedBit) != 0;
  };
  std::unique_ptr<RegionPlan[]> Plans(new (std::nothrow) RegionPlan[Regions]);
  if (!Plans)
    return ErrOutOfMemory;
  for (const Piece& Part : Pieces)
    for (std::size_t I = 0; I < Part.Notes.Size(); ++I)
      if (IsShared(Part.Notes[I].Region))
        Plans[Part.Notes[I].Region].Length += Part.Notes[I].End - Part.Notes[I].Begin;
  std::uint64_t Total = 0;
  for (std::size_t Region = 0; Region < Regions; ++Region) {
    Plans[Region].Start = Total;
    Total += Plans[Region].Length;
  }
  if (Total == 0)
    return ErrNone;
  const std::uint64_t Step = Total / Threads + 1;  // each part's share of the length
  const auto PartAt = [&](std::uint64_t Place) { return static_cast<unsigned>(Place / Step); };
  for (std::size_t Region = 0; Region < Regions; ++Region)
    if (Plans[Region].Length != 0)
      Plans[Region].Split = PartAt(Plans[Region].Start) != PartAt(Plans[Region].Start + Plans[Region].Length - 1);

  // Twice over the notes: once to count each part's stretches, once to hand them out.
  std::vector<ReadPart> Parts(Threads);
  for (int Pass = 0; Pass < 2; ++Pass) {
    for (std::size_t Region = 0; Region < Regions; ++Region)
      Plans[Region].Placed = 0;
    for (const Piece& Part : Pieces)
      for (std::size_t I = 0; I < Part.Notes.Size(); ++I) {
        const Note& Touch = Part.Notes[I];
        if (!IsShared(Touch.Region))
          continue;
        RegionPlan& Plan = Plans[Touch.Region];
        ReadPart& To = Parts[PartAt(Plan.Start + Plan.Placed)];
        Plan.Placed += Touch.End - Touch.Begin;
        if (Pass == 1)
          To.Touches[To.Count] = Touch;
        ++To.Count;
      }
    if (Pass == 0)
      for (ReadPart& Part : Parts) {
        Part.Touches.reset(new (std::nothrow) Note[Part.Count]);
        if (!Part.Touches)
          return ErrOutOfMemory;
        Part.Count = 0;
      }
  }
  if (!RunWorkers(Threads, [&](unsigned P) { ReadSharedPart(Parts[P], Plans.get()); }))
    return ErrOutOfMemory;
  for (const ReadPart& Part : Parts)
    if (Part.Error != ErrNone)
      return Part.Error;
  // The regions made in rooms: laid over the fill in file order (the parts'
  // order; a part's rooms hold different regions).
  for (std::size_t Region = 0; Region < Regions; ++Region)
    Plans[Region].Filled = false;
  for (const ReadPart& Part : Parts)
    for (const Room& Own : Part.Rooms) {
      if (!Own.Bytes)
        continue;
      if (!Plans[Own.Region].Filled)
        FillRegion(Own.Region);
      Plans[Own.Region].Filled = true;
      const std::size_t Start = Own.Region << RegionShift;
      const std::size_t Size = RegionEnd(Own.Region) - Start;
      for (std::size_t I = 0; I < Size;) {
        if (!Own.Written[I]) {
          ++I;
          continue;
        }
        std::size_t Run = I;
        while (Run < Size && Own.Written[Run])
          ++Run;
        if (!WriteAgain(Start + I, Own.Bytes.get() + I, Run - I))
          return ErrOutOfMemory;
        I = Run;
      }
    }
  return ErrNone;
}

unsigned Load::Run(unsigned Count)
{
  // Equal stretches of the text; every piece after the first starts past
  // where a byte-order mark could stand.
  const std::uint64_t Length = Text.Size();
  const std::uint64_t Mark = ByteOrderMark.size() + 1;
  for (unsigned Index = 0; Index < Count; ++Index) {
    Piece Part;
    Part.Begin = Index == 0 ? 0 : std::max<std::uint64_t>(Length / Count * Index, Mark);
    Part.End = Index + 1 == Count ? Length : std::max<std::uint64_t>(Length / Count * (Index + 1), Mark);
    Part.End = std::max(Part.End, Part.Begin);
    Pieces.push_back(std::move(Part));
  }
  // The last piece reads on to the end, however far the file now goes.
  Pieces.back().End = UINT64_MAX;
  Regions = (Image.Size() + RegionBytes - 1) >> RegionShift;
  Owner.reset(new (std::nothrow) std::atomic<std::uint32_t>[Regions]);
  if (!Owner)
    return ErrOutOfMemory;
  if (!RunWorkers(Count, [this](unsigned Index) { ReadPiece(Index); }))
    return ErrOutOfMemory;

  // Anything to tell, and any refusal, is found again token by token.
  if (Stopped.load(std::memory_order_relaxed))
    return NeedsFullLoad;
  StrictFileState Strict;
  bool Ended = false;
  for (const Piece& Part : Pieces) {
    if (Part.SawToken)
      Strict.Follow(Part.Strict);
    SawRecord = SawRecord || Part.SawRecord;
    PlacedRecords += Part.PlacedRecords;
    if (Ended && Part.SawData)
      return NeedsFullLoad;
    Ended = Ended || Part.SawEnd;
  }
  if (RemakeShared(Count) != ErrNone || Changed.load(std::memory_order_relaxed))
    return NeedsFullLoad;
  return Rules.Strict && Strict.Finish() != ErrNone ? NeedsFullLoad : ErrNone;
}

}  // namespace

unsigned LoadSource(ImageStore& Image, const TextSource& Text, const LoadRules& Rules, unsigned Pieces,
                    FileReport& Report, ImageFiles& Files)
{
  if (Pieces > 1) {
    Load Work(Image, Text, Rules);
    if (Work.Run(Pieces > MaxThreads ? MaxThreads : Pieces) == ErrNone) {
      Files.Add(Rules.Name);
      Report.SawRecord = Work.SawRecord;
      Report.PlacedRecords = Work.PlacedRecords;
      return ErrNone;
    }
    // Read once more token by token, from what the image held before.
    Image.ForgetFile();
  }
  Cursor At{&Text, 0};
  TokenScanner Scanner(TokenScanner::Source{Cursor::Read, &At}, 0, PieceReadBytes);
  return LoadTokens(Image, Scanner, Rules, Report, Files);
}

unsigned LoadText(ImageStore& Image, std::string_view Text, const LoadRules& Rules, unsigned Pieces)
{
  FileReport Report;
  ImageFiles Files;
  return LoadSource(Image, TextSource(Text), Rules, Pieces, Report, Files);
}
