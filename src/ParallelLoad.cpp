#include "ParallelLoad.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Errors.h"
#include "Globals.h"
#include "StrictCheck.h"
#include "TokenPlacement.h"
#include "TokenScanner.h"
#include "Workers.h"

// How pieces share the image: a chunk belongs to the first piece that
// writes into it, and only that piece writes it while the pieces run. A
// piece that meets a chunk of another marks the chunk shared and leaves it.
// Every piece notes which text ranges wrote to which chunk; once all have
// ended, each shared chunk is made again from the fill byte by reading the
// ranges of every piece that touched it, in file order. In a file whose
// records ascend, only the chunks where two pieces meet are shared.
namespace {

// A piece keeps at most this many notes; beyond that it is read again whole
// for every shared chunk (a file whose records jump about the map).
constexpr std::size_t MaxNotes = std::size_t{1} << 16;

// The records of text [Begin, End) of a piece wrote into chunk Chunk.
struct Note {
  std::size_t Chunk;
  std::size_t Begin;
  std::size_t End;
};

struct Piece {
  std::size_t Begin = 0;
  std::size_t End = 0;
  unsigned Error = ErrNone;
  std::size_t ErrorAt = 0;   // the refused token, for its echo
  std::size_t ErrorEnd = 0;
  bool EchoToken = false;
  bool SawToken = false;
  StrictFileState Strict;
  std::vector<Note> Notes;
  bool Unnoted = false;  // too many notes: read again whole
};

class Load {
public:
  Load(FlashImage& Image, std::string_view Text, SRecReader Reader, bool Echo)
      : Image(Image), Text(Text), Reader(Reader), Echo(Echo)
  {
  }

  unsigned Run(unsigned Count);

private:
  void Cut(unsigned Count);
  void ReadPiece(unsigned Index);
  bool WriteOwned(Piece& Part, std::uint32_t Me, std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes,
                  std::size_t TokenBegin, std::size_t TokenEnd);
  unsigned RemakeShared();
  void ReadAgain(std::size_t Chunk, std::size_t Begin, std::size_t End);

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
  SRecReader Reader;
  bool Echo;
  std::vector<Piece> Pieces;
  std::unique_ptr<std::atomic<std::uint32_t>[]> Owner;  // 0, or the owning piece's index + 1
  std::unique_ptr<std::atomic<bool>[]> Shared;
};

void NoteTouch(Piece& Part, std::size_t Chunk, std::size_t Begin, std::size_t End)
{
  if (Part.Unnoted)
    return;
  if (!Part.Notes.empty() && Part.Notes.back().Chunk == Chunk) {
    Part.Notes.back().End = End;
    return;
  }
  if (Part.Notes.size() == MaxNotes) {
    Part.Unnoted = true;
    std::vector<Note>().swap(Part.Notes);
    return;
  }
  Part.Notes.push_back(Note{Chunk, Begin, End});
}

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
    std::uint32_t Holder = Owner[Span.Index].load(std::memory_order_relaxed);
    if (Holder == 0 && Owner[Span.Index].compare_exchange_strong(Holder, Me, std::memory_order_relaxed))
      Holder = Me;
    NoteTouch(Part, Span.Index, TokenBegin, TokenEnd);
    if (Holder == Me) {
      std::uint8_t* Target = Image.ChunkForWriting(Span.Index);
      if (Target == nullptr)
        return false;
      std::memcpy(Target + Span.Within, Data, Span.Bytes);
    } else {
      Shared[Span.Index].store(true, std::memory_order_relaxed);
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
    Part.SawToken = true;
    const auto Write = [&](std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes) {
      return WriteOwned(Part, Me, Offset, Data, Bytes, Begin, End);
    };
    bool EchoToken;
    if (unsigned Error = PlaceToken(Text.substr(Begin, End - Begin), Reader, Echo, Image.Size(), SRecData,
                                    Part.Strict, Write, EchoToken)) {
      Part.Error = Error;
      Part.ErrorAt = Begin;
      Part.ErrorEnd = End;
      Part.EchoToken = EchoToken;
      return;
    }
    Begin = End;
  }
}

void Load::ReadAgain(std::size_t Chunk, std::size_t Begin, std::size_t End)
{
  // Only the bytes that fall in the chunk are written.
  const std::size_t ChunkStart = Chunk << FlashImage::ChunkShift;
  const std::size_t ChunkEnd = ChunkStart + Image.ChunkSize(Chunk);
  std::uint8_t* Target = Image.ChunkForWriting(Chunk);
  const auto Write = [&](std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes) {
    const std::size_t From = std::max(Offset, ChunkStart);
    const std::size_t To = std::min(Offset + Bytes, ChunkEnd);
    if (From < To)
      std::memcpy(Target + (From - ChunkStart), Data + (From - Offset), To - From);
    return true;
  };
  SRecDataRec SRecData{};
  StrictFileState Strict;
  std::size_t TokenEnd;
  while (NextToken(Begin, End, TokenEnd)) {
    bool EchoToken;
    // These tokens were all read once without fault.
    (void)PlaceToken(Text.substr(Begin, TokenEnd - Begin), Reader, Echo, Image.Size(), SRecData, Strict, Write,
                     EchoToken);
    Begin = TokenEnd;
  }
}

unsigned Load::RemakeShared()
{
  std::vector<Note> Touches;
  for (const Piece& Part : Pieces) {
    if (Part.Unnoted) {
      for (std::size_t Chunk = 0; Chunk < Image.ChunkCount(); ++Chunk)
        if (Shared[Chunk].load(std::memory_order_relaxed))
          Touches.push_back(Note{Chunk, Part.Begin, Part.End});
      continue;
    }
    for (const Note& Touch : Part.Notes)
      if (Shared[Touch.Chunk].load(std::memory_order_relaxed))
        Touches.push_back(Touch);
  }
  // By chunk, and within a chunk in file order (the pieces' order).
  std::stable_sort(Touches.begin(), Touches.end(), [](const Note& A, const Note& B) { return A.Chunk < B.Chunk; });
  for (std::size_t I = 0; I < Touches.size();) {
    const std::size_t Chunk = Touches[I].Chunk;
    std::uint8_t* Target = Image.ChunkForWriting(Chunk);
    if (Target == nullptr)
      return ErrOutOfMemory;
    std::memset(Target, Image.Fill(), Image.ChunkSize(Chunk));
    for (; I < Touches.size() && Touches[I].Chunk == Chunk; ++I)
      ReadAgain(Chunk, Touches[I].Begin, Touches[I].End);
  }
  return ErrNone;
}

unsigned Load::Run(unsigned Count)
{
  if (Text.substr(0, ByteOrderMark.size()) == ByteOrderMark)
    Text.remove_prefix(ByteOrderMark.size());
  Cut(Count < 1 ? 1 : Count);
  Owner.reset(new (std::nothrow) std::atomic<std::uint32_t>[Image.ChunkCount()]);
  Shared.reset(new (std::nothrow) std::atomic<bool>[Image.ChunkCount()]);
  if (!Owner || !Shared)
    return ErrOutOfMemory;
  for (std::size_t Chunk = 0; Chunk < Image.ChunkCount(); ++Chunk) {
    Owner[Chunk].store(0, std::memory_order_relaxed);
    Shared[Chunk].store(false, std::memory_order_relaxed);
  }
  RunWorkers(static_cast<unsigned>(Pieces.size()), [this](unsigned Index) { ReadPiece(Index); });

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
  if (unsigned Error = RemakeShared())
    return Error;
  return StrictOpt ? Strict.Finish() : ErrNone;
}

}  // namespace

unsigned LoadText(FlashImage& Image, std::string_view Text, SRecReader Reader, bool Echo, unsigned Pieces)
{
  Load Work(Image, Text, Reader, Echo);
  return Work.Run(Pieces);
}
