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
#include "StrictCheck.h"
#include "TokenScanner.h"
#include "Workers.h"

// How pieces share the image. A chunk belongs to the first piece that
// writes into it, and only that piece writes it while the pieces run; a
// piece that meets a chunk of another marks the chunk shared and leaves it.
// Every piece notes which stretches of its text wrote to which chunk. Once
// all have ended, every shared chunk is made again from the fill byte by
// reading the stretches of every piece that touched it, in file order. That
// second reading is itself spread over the threads: the stretches, sorted by
// chunk, are cut into parts of about equal length; a chunk whose stretches
// fall into two or more parts is made by each part in a room of its own,
// with a note of which bytes it wrote, and the rooms are laid over each
// other in file order at the end. So no input costs much more than reading
// it once on one thread: an input whose records ascend shares only the
// chunks where two pieces meet, and one that jumps about the map or writes
// the same chunks again and again is read twice, both times on every thread.
namespace {

// The records of text [Begin, End) wrote into chunk Chunk.
struct Note {
  std::size_t Begin;
  std::size_t End;
  std::size_t Chunk;
};

// A growing list that reports, instead of throwing, when memory runs out.
class NoteList {
public:
  std::size_t Size() const { return Used; }
  Note& operator[](std::size_t I) { return Items[I]; }
  const Note& operator[](std::size_t I) const { return Items[I]; }
  Note* Last() { return Used != 0 ? &Items[Used - 1] : nullptr; }
  bool Add(const Note& Item)
  {
    if (Used == Room) {
      const std::size_t Larger = Room == 0 ? 1024 : 2 * Room;
      std::unique_ptr<Note[]> Grown(new (std::nothrow) Note[Larger]);
      if (!Grown)
        return false;
      std::copy(Items.get(), Items.get() + Used, Grown.get());
      Items = std::move(Grown);
      Room = Larger;
    }
    Items[Used++] = Item;
    return true;
  }

private:
  std::unique_ptr<Note[]> Items;
  std::size_t Used = 0;
  std::size_t Room = 0;
};

struct Piece {
  std::size_t Begin = 0;
  std::size_t End = 0;
  unsigned Error = ErrNone;
  std::size_t ErrorAt = 0;  // the refused token, for its echo
  std::size_t ErrorEnd = 0;
  bool EchoToken = false;
  bool SawToken = false;
  StrictFileState Strict;
  NoteList Notes;
};

// A chunk's owner: 0 or the owning piece's index + 1; SharedBit once
// another piece met it.
constexpr std::uint32_t SharedBit = 0x80000000u;
constexpr std::uint32_t OwnerBits = SharedBit - 1;

// A chunk made again by one part of the second reading, when other parts
// make it too: its bytes, and which of them the part wrote.
struct Room {
  std::size_t Chunk = 0;
  std::unique_ptr<std::uint8_t[]> Bytes;
  std::unique_ptr<bool[]> Written;
};

// One part of the second reading: the sorted stretches [First, Last).
struct ReadPart {
  std::size_t First = 0;
  std::size_t Last = 0;
  Room Rooms[2];  // a part shares at most its first and its last chunk
  unsigned Error = ErrNone;
};

class Load {
public:
  Load(FlashImage& Image, std::string_view Text, const LoadRules& Rules) : Image(Image), Text(Text), Rules(Rules) {}

  unsigned Run(unsigned Count);

private:
  void Cut(unsigned Count);
  void ReadPiece(unsigned Index);
  bool WriteOwned(Piece& Part, std::uint32_t Me, std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes,
                  std::size_t TokenBegin, std::size_t TokenEnd);
  unsigned RemakeShared(unsigned Threads);
  void ReadSharedPart(ReadPart& Part, const Note* Touches, const std::size_t* ChunkFirst,
                      const std::size_t* ChunkLast);
  void ReadAgain(std::size_t Chunk, const Note& Touch, std::uint8_t* Target, bool* Written);

  // The token starting at or after From and before End: false when none is.
  bool NextToken(std::size_t& From, std::size_t End, std::size_t& TokenEnd) const
  {
    while (From < End && IsTokenSpace(Text[From]))
      ++From;
    if (From >= End)
      return false;
    TokenEnd = FindTokenSpace(Text.data(), From, End);
    return true;
  }

  FlashImage& Image;
  std::string_view Text;
  const LoadRules& Rules;
  std::vector<Piece> Pieces;
  std::unique_ptr<std::atomic<std::uint32_t>[]> Owner;
  std::atomic<unsigned> FirstFailed{0};  // the first piece that was refused, or the count
};

void Load::Cut(unsigned Count)
{
  // Each cut moves on to white space, so that no token is split.
  std::size_t Begin = 0;
  for (unsigned Index = 0; Index < Count && Begin < Text.size(); ++Index) {
    std::size_t End = Index + 1 == Count ? Text.size() : Text.size() / Count * (Index + 1);
    if (End < Begin)
      End = Begin;
    End = FindTokenSpace(Text.data(), End, Text.size());
    Piece Part;
    Part.Begin = Begin;
    Part.End = End;
    Pieces.push_back(std::move(Part));
    Begin = End;
  }
}

bool Load::WriteOwned(Piece& Part, std::uint32_t Me, std::size_t Offset, const std::uint8_t* Data,
                      std::size_t Bytes, std::size_t TokenBegin, std::size_t TokenEnd)
{
  while (Bytes != 0) {
    const FlashImage::ChunkPart Span = FlashImage::PartAt(Offset, Bytes);
    Note* Last = Part.Notes.Last();
    if (Last != nullptr && Last->Chunk == Span.Index)
      Last->End = TokenEnd;
    else if (!Part.Notes.Add(Note{TokenBegin, TokenEnd, Span.Index}))
      return false;
    std::atomic<std::uint32_t>& Slot = Owner[Span.Index];
    std::uint32_t Holder = Slot.load(std::memory_order_relaxed);
    if (Holder == 0 && Slot.compare_exchange_strong(Holder, Me, std::memory_order_relaxed))
      Holder = Me;
    if ((Holder & OwnerBits) == Me) {
      std::uint8_t* Target = Image.ChunkForWriting(Span.Index);
      if (Target == nullptr)
        return false;
      std::memcpy(Target + Span.Within, Data, Span.Bytes);
    } else if ((Holder & SharedBit) == 0) {
      Slot.fetch_or(SharedBit, std::memory_order_relaxed);
    }
    Offset += Span.Bytes;
    Data += Span.Bytes;
    Bytes -= Span.Bytes;
  }
  return true;
}

void Load::ReadPiece(unsigned Index)
{
  Piece& Part = Pieces[Index];
  const std::uint32_t Me = Index + 1;
  SRecDataRec SRecData{};
  std::size_t Begin = Part.Begin;
  std::size_t End;
  while (NextToken(Begin, Part.End, End)) {
    // A piece later than one already refused cannot change the result.
    if (FirstFailed.load(std::memory_order_relaxed) < Index)
      return;
    Part.SawToken = true;
    const auto Write = [&](std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes) {
      return WriteOwned(Part, Me, Offset, Data, Bytes, Begin, End);
    };
    bool EchoToken;
    if (unsigned Error = PlaceToken(Text.substr(Begin, End - Begin), Rules, Image.Size(), SRecData, Part.Strict,
                                    Write, EchoToken)) {
      Part.Error = Error;
      Part.ErrorAt = Begin;
      Part.ErrorEnd = End;
      Part.EchoToken = EchoToken && Error != ErrOutOfMemory;
      unsigned Seen = FirstFailed.load(std::memory_order_relaxed);
      while (Index < Seen && !FirstFailed.compare_exchange_weak(Seen, Index, std::memory_order_relaxed)) {
      }
      return;
    }
    Begin = End;
  }
}

void Load::ReadAgain(std::size_t Chunk, const Note& Touch, std::uint8_t* Target, bool* Written)
{
  // Only the bytes that fall in the chunk are written.
  const std::size_t ChunkStart = Chunk << FlashImage::ChunkShift;
  const std::size_t ChunkEnd = ChunkStart + Image.ChunkSize(Chunk);
  const auto Write = [&](std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes) {
    const std::size_t From = std::max(Offset, ChunkStart);
    const std::size_t To = std::min(Offset + Bytes, ChunkEnd);
    if (From < To) {
      std::memcpy(Target + (From - ChunkStart), Data + (From - Offset), To - From);
      if (Written != nullptr)
        std::fill(Written + (From - ChunkStart), Written + (To - ChunkStart), true);
    }
    return true;
  };
  SRecDataRec SRecData{};
  StrictFileState Strict;
  std::size_t Begin = Touch.Begin;
  std::size_t TokenEnd;
  while (NextToken(Begin, Touch.End, TokenEnd)) {
    bool EchoToken;
    // These tokens were all read once without fault.
    (void)PlaceToken(Text.substr(Begin, TokenEnd - Begin), Rules, Image.Size(), SRecData, Strict, Write,
                     EchoToken);
    Begin = TokenEnd;
  }
}

void Load::ReadSharedPart(ReadPart& Part, const Note* Touches, const std::size_t* ChunkFirst,
                          const std::size_t* ChunkLast)
{
  std::size_t Rooms = 0;
  for (std::size_t I = Part.First; I < Part.Last;) {
    const std::size_t Chunk = Touches[I].Chunk;
    const std::size_t Size = Image.ChunkSize(Chunk);
    const bool Alone = ChunkFirst[Chunk] >= Part.First && ChunkLast[Chunk] <= Part.Last;
    std::uint8_t* Target;
    bool* Written = nullptr;
    if (Alone) {
      Target = Image.ChunkForWriting(Chunk);
    } else {
      Room& Own = Part.Rooms[Rooms++];
      Own.Chunk = Chunk;
      Own.Bytes.reset(new (std::nothrow) std::uint8_t[Size]);
      Own.Written.reset(new (std::nothrow) bool[Size]());
      Target = Own.Bytes.get();
      Written = Own.Written.get();
      if (Written == nullptr)
        Target = nullptr;
    }
    if (Target == nullptr) {
      Part.Error = ErrOutOfMemory;
      return;
    }
    if (Alone)
      std::memset(Target, Image.Fill(), Size);
    for (; I < Part.Last && Touches[I].Chunk == Chunk; ++I)
      ReadAgain(Chunk, Touches[I], Target, Written);
  }
}

unsigned Load::RemakeShared(unsigned Threads)
{
  // The stretches that touched shared chunks, sorted by chunk and within a
  // chunk in file order (a counting sort: the pieces are in file order).
  const std::size_t Chunks = Image.ChunkCount();
  std::size_t Count = 0;
  for (const Piece& Part : Pieces)
    for (std::size_t I = 0; I < Part.Notes.Size(); ++I)
      Count += (Owner[Part.Notes[I].Chunk].load(std::memory_order_relaxed) & SharedBit) != 0;
  if (Count == 0)
    return ErrNone;
  std::unique_ptr<std::size_t[]> ChunkFirst(new (std::nothrow) std::size_t[Chunks]());
  std::unique_ptr<std::size_t[]> ChunkLast(new (std::nothrow) std::size_t[Chunks]());
  std::unique_ptr<Note[]> Touches(new (std::nothrow) Note[Count]);
  if (!ChunkFirst || !ChunkLast || !Touches)
    return ErrOutOfMemory;
  for (const Piece& Part : Pieces)
    for (std::size_t I = 0; I < Part.Notes.Size(); ++I)
      if (Owner[Part.Notes[I].Chunk].load(std::memory_order_relaxed) & SharedBit)
        ++ChunkLast[Part.Notes[I].Chunk];
  std::size_t Total = 0;
  for (std::size_t Chunk = 0; Chunk < Chunks; ++Chunk) {
    ChunkFirst[Chunk] = Total;
    Total += ChunkLast[Chunk];
    ChunkLast[Chunk] = ChunkFirst[Chunk];  // the next free place, and at the end the chunk's end
  }
  std::size_t Length = 0;
  for (const Piece& Part : Pieces)
    for (std::size_t I = 0; I < Part.Notes.Size(); ++I) {
      const Note& Touch = Part.Notes[I];
      if (Owner[Touch.Chunk].load(std::memory_order_relaxed) & SharedBit) {
        Touches[ChunkLast[Touch.Chunk]++] = Touch;
        Length += Touch.End - Touch.Begin;
      }
    }

  // Parts of about equal length of text.
  std::vector<ReadPart> Parts(Threads);
  std::size_t At = 0, Sum = 0;
  for (unsigned P = 0; P < Threads; ++P) {
    Parts[P].First = At;
    const std::size_t Goal = Length / Threads * (P + 1);
    while (At < Count && (P + 1 == Threads || Sum < Goal)) {
      Sum += Touches[At].End - Touches[At].Begin;
      ++At;
    }
    Parts[P].Last = At;
  }
  if (!RunWorkers(Threads, [&](unsigned P) { ReadSharedPart(Parts[P], Touches.get(), ChunkFirst.get(), ChunkLast.get()); }))
    return ErrOutOfMemory;
  for (const ReadPart& Part : Parts)
    if (Part.Error != ErrNone)
      return Part.Error;
  // The chunks made in rooms: laid over the fill in file order.
  std::size_t Previous = Chunks;
  for (const ReadPart& Part : Parts)
    for (const Room& Own : Part.Rooms) {
      if (!Own.Bytes)
        continue;
      std::uint8_t* Target = Image.ChunkForWriting(Own.Chunk);
      if (Target == nullptr)
        return ErrOutOfMemory;
      const std::size_t Size = Image.ChunkSize(Own.Chunk);
      if (Own.Chunk != Previous)
        std::memset(Target, Image.Fill(), Size);
      Previous = Own.Chunk;
      for (std::size_t I = 0; I < Size; ++I)
        if (Own.Written[I])
          Target[I] = Own.Bytes[I];
    }
  return ErrNone;
}

unsigned Load::Run(unsigned Count)
{
  Cut(Count);
  FirstFailed.store(static_cast<unsigned>(Pieces.size()), std::memory_order_relaxed);
  Owner.reset(new (std::nothrow) std::atomic<std::uint32_t>[Image.ChunkCount()]);
  if (!Owner)
    return ErrOutOfMemory;
  if (!RunWorkers(static_cast<unsigned>(Pieces.size()), [this](unsigned Index) { ReadPiece(Index); }))
    return ErrOutOfMemory;

  // The first refusal in file order ends the load, as it would token by token.
  StrictFileState Strict;
  for (const Piece& Part : Pieces) {
    if (Part.Error != ErrNone) {
      if (Part.EchoToken) {
        std::fwrite(Text.data() + Part.ErrorAt, 1, Part.ErrorEnd - Part.ErrorAt, stdout);
        std::fputc('\n', stdout);
      }
      return Part.Error;
    }
    if (Part.SawToken)
      Strict.Follow(Part.Strict);
  }
  if (unsigned Error = RemakeShared(Count))
    return Error;
  return Rules.Strict ? Strict.Finish() : ErrNone;
}

// One thread, token after token: no owners, no notes.
unsigned LoadAlone(FlashImage& Image, std::string_view Text, const LoadRules& Rules)
{
  SRecDataRec SRecData{};
  StrictFileState Strict;
  const auto Write = [&Image](std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes) {
    return Image.Write(Offset, Data, Bytes);
  };
  std::size_t Begin = 0;
  for (;;) {
    while (Begin < Text.size() && IsTokenSpace(Text[Begin]))
      ++Begin;
    if (Begin >= Text.size())
      return Rules.Strict ? Strict.Finish() : ErrNone;
    const std::size_t End = FindTokenSpace(Text.data(), Begin, Text.size());
    bool EchoToken;
    if (unsigned Error = PlaceToken(Text.substr(Begin, End - Begin), Rules, Image.Size(), SRecData, Strict, Write,
                                    EchoToken)) {
      if (EchoToken && Error != ErrOutOfMemory) {
        std::fwrite(Text.data() + Begin, 1, End - Begin, stdout);
        std::fputc('\n', stdout);
      }
      return Error;
    }
    Begin = End;
  }
}

}  // namespace

unsigned LoadText(FlashImage& Image, std::string_view Text, const LoadRules& Rules, unsigned Pieces)
{
  if (Text.substr(0, ByteOrderMark.size()) == ByteOrderMark)
    Text.remove_prefix(ByteOrderMark.size());
  if (Pieces <= 1)
    return LoadAlone(Image, Text, Rules);
  Load Work(Image, Text, Rules);
  return Work.Run(Pieces > MaxThreads ? MaxThreads : Pieces);
}
