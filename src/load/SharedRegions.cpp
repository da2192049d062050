#include "load/SharedRegions.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "Errors.h"
#include "codec/TokenScanner.h"
#include "load/TokenReader.h"
#include "platform/AlignedChars.h"
#include "platform/Workers.h"

namespace {

// The window the short spans are read through, a span after another.
constexpr std::size_t WindowBytes = std::size_t{256} << 10;

// Text of the file held in memory from a place on: the spans that
// follow each other are read once for all of them.
class TextView {
public:
  bool Ready() const { return Buffer != nullptr; }

  // The text [Begin, End), read anew when the window does not hold it
  // (End - Begin is at most WindowBytes): empty when it cannot be read.
  // A text grown shorter since it was first read gives what is there.
  std::string_view Stretch(const TextSource& Text, std::uint64_t Begin, std::uint64_t End, bool& Failed)
  {
    if (Begin < Start || End > Start + Length)
      Failed = !Fill(Text, Begin);
    if (Failed)
      return {};
    return std::string_view(Buffer.get() + (Begin - Start),
                            static_cast<std::size_t>(std::min(End, Start + Length) - Begin));
  }

private:
  bool Fill(const TextSource& Text, std::uint64_t From)
  {
    Start = From;
    Length = 0;
    while (Length < WindowBytes) {
      const long long Got = Text.ReadAt(Buffer.get() + Length, WindowBytes - Length, Start + Length);
      if (Got < 0)
        return false;
      if (Got == 0)
        break;
      Length += static_cast<std::size_t>(Got);
    }
    return true;
  }

  AlignedChars Buffer = NewAlignedChars(WindowBytes);
  std::uint64_t Start = 0;
  std::size_t Length = 0;
};

// A region made again by one part, when other parts make it too: its
// bytes, and which of them the part wrote.
struct RegionCopy {
  std::size_t Region = 0;
  std::unique_ptr<std::uint8_t[]> Bytes;
  std::unique_ptr<bool[]> Written;
};

// One part of the second reading: its spans in file order, and the
// regions it has in common with the parts before and after it.
struct Share {
  std::unique_ptr<Note[]> Touches;
  std::size_t Count = 0;
  RegionCopy Copies[2];
  unsigned Error = ErrNone;
};

// What the second reading knows of each shared region: where its spans
// begin in the whole length of all spans (region by region), how much
// of it has been handed out, and whether it has been made fill again.
struct RegionPlan {
  std::uint64_t Start = 0;
  std::uint64_t Length = 0;
  std::uint64_t Placed = 0;
  bool Split = false;
  bool Filled = false;
};

class SharedRegions {
public:
  SharedRegions(ImageStore& Image, const TextSource& Text, const LoadRules& Rules, const RegionOwners& Owners)
      : Image(Image), Text(Text), Rules(Rules), Owners(Owners)
  {
    // The second reading reads tokens the pieces have checked already.
    this->Rules.CheckTokens = false;
  }

  unsigned Remake(const std::vector<Piece>& Pieces, unsigned Threads);
  bool Changed() const { return Change.load(std::memory_order_relaxed); }

  // A checked write of the second reading; a byte changed notes Change.
  bool WriteAgain(std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes);
  void NoteChange() { Change.store(true, std::memory_order_relaxed); }

  std::size_t RegionEnd(std::size_t Region) const { return std::min((Region + 1) << RegionShift, Image.Size()); }

private:
  std::uint64_t Plan(const std::vector<Piece>& Pieces, unsigned Threads);
  bool HandOut(const std::vector<Piece>& Pieces, std::uint64_t Step);
  void ReadShare(Share& Own);
  unsigned ReadAgain(const Note& Touch, RegionCopy* Into, TextView& Window);
  RegionCopy* CopyFor(Share& Own, std::size_t Region);
  void FillRegion(std::size_t Region);
  bool LayRooms();

  ImageStore& Image;
  const TextSource& Text;
  LoadRules Rules;
  const RegionOwners& Owners;
  std::unique_ptr<RegionPlan[]> Plans;
  std::vector<Share> Shares;
  std::atomic<bool> Change{false};
};

// The reading of one span again: only the bytes that fall in its region
// are written, into the image, or into the part's buffer for that region.
class StretchReading {
public:
  StretchReading(SharedRegions& Regions, const Note& Touch, RegionCopy* Into)
      : Regions(Regions), Touch(Touch), Into(Into), RegionStart(Touch.Region << RegionShift),
        End(Regions.RegionEnd(Touch.Region))
  {
  }

  bool Placed = true;  // false once a chunk could not be had

  TokenStep Take(const TokenScanner& Scanner) const
  {
    return Scanner.TokenPlace() >= Touch.End ? TokenStep::Stop : TokenStep::Read;
  }

  unsigned Write(std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes)
  {
    const std::size_t From = std::max(Offset, RegionStart);
    const std::size_t To = std::min(Offset + Bytes, End);
    if (From >= To)
      return ErrNone;
    if (Into == nullptr) {
      Placed = Regions.WriteAgain(From, Data + (From - Offset), To - From) && Placed;
      return ErrNone;
    }
    for (std::size_t I = From - RegionStart; I < To - RegionStart; ++I)
      if (Into->Written[I] && Into->Bytes[I] != Data[RegionStart + I - Offset])
        Regions.NoteChange();
    std::memcpy(Into->Bytes.get() + (From - RegionStart), Data + (From - Offset), To - From);
    std::fill(Into->Written.get() + (From - RegionStart), Into->Written.get() + (To - RegionStart), true);
    return ErrNone;
  }

  // These tokens were all read once without fault.
  AfterToken After(TokenReader&, TokenScanner&, unsigned, const TokenOutcome&) const { return AfterToken::ReadOn(); }
  unsigned Ended(TokenReader&) const { return ErrNone; }
  unsigned Failed(const TokenScanner&) const { return ErrOpenInput; }

private:
  SharedRegions& Regions;
  const Note& Touch;
  RegionCopy* Into;
  const std::size_t RegionStart;
  const std::size_t End;
};

bool SharedRegions::WriteAgain(std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes)
{
  ImageStore::WriteCheck Check;
  if (!Image.WriteChecked(Offset, Data, Bytes, Check))
    return false;
  if (Check.Changed != 0 || Check.Conflict != ImageStore::WriteCheck::None)
    NoteChange();
  return true;
}

void SharedRegions::FillRegion(std::size_t Region)
{
  // Only the chunks that were written hold anything else than the fill.
  for (std::size_t Chunk = (Region << RegionShift) >> ImageStore::ChunkShift;
       Chunk < Image.ChunkCount() && (Chunk << ImageStore::ChunkShift) < RegionEnd(Region); ++Chunk)
    Image.ForgetChunk(Chunk);
}

unsigned SharedRegions::ReadAgain(const Note& Touch, RegionCopy* Into, TextView& Window)
{
  TokenReader Reader(Rules, Image.Size());
  Reader.StartAt(Touch.Begin);
  StretchReading How(*this, Touch, Into);
  unsigned Error;
  if (Touch.End - Touch.Begin > WindowBytes) {
    // A long span is read through a scanner of its own.
    TextCursor At{&Text, Touch.Begin};
    TokenScanner Scanner(At.Source(), Touch.Begin, PieceReadBytes);
    if (!Scanner.Ready())
      return ErrOutOfMemory;
    Error = Reader.Read(Scanner, How);
  } else {
    bool Failed = false;
    const std::string_view Stretch = Window.Stretch(Text, Touch.Begin, Touch.End, Failed);
    if (Failed)
      return ErrOpenInput;
    TokenScanner Scanner(Stretch, Touch.Begin);
    Error = Reader.Read(Scanner, How);
  }
  if (Error != ErrNone)
    return Error;
  return How.Placed ? ErrNone : ErrOutOfMemory;
}

RegionCopy* SharedRegions::CopyFor(Share& Own, std::size_t Region)
{
  RegionCopy* Found = Own.Copies[0].Bytes && Own.Copies[0].Region == Region   ? &Own.Copies[0]
                      : Own.Copies[1].Bytes && Own.Copies[1].Region == Region ? &Own.Copies[1]
                      : !Own.Copies[0].Bytes                                  ? &Own.Copies[0]
                                                                              : &Own.Copies[1];
  if (!Found->Bytes) {
    Found->Region = Region;
    Found->Bytes.reset(new (std::nothrow) std::uint8_t[RegionBytes]);
    Found->Written.reset(new (std::nothrow) bool[RegionBytes]());
  }
  return Found->Bytes && Found->Written ? Found : nullptr;
}

void SharedRegions::ReadShare(Share& Own)
{
  TextView Window;
  if (!Window.Ready()) {
    Own.Error = ErrOutOfMemory;
    return;
  }
  for (std::size_t I = 0; I < Own.Count; ++I) {
    const Note& Touch = Own.Touches[I];
    RegionPlan& Region = Plans[Touch.Region];
    RegionCopy* Into = nullptr;
    if (!Region.Split) {
      // The part's own region: made fill again, then written in place.
      if (!Region.Filled)
        FillRegion(Touch.Region);
      Region.Filled = true;
    } else if ((Into = CopyFor(Own, Touch.Region)) == nullptr) {
      Own.Error = ErrOutOfMemory;
      return;
    }
    if (unsigned Error = ReadAgain(Touch, Into, Window)) {
      Own.Error = Error;
      return;
    }
  }
}

// Each shared region's spans, in file order, are handed to the parts
// by their place in the whole length: a part takes about 1/Threads of it,
// so a region written over and over is split between parts. The length
// of a part, or 0 when there is nothing to read again.
std::uint64_t SharedRegions::Plan(const std::vector<Piece>& Pieces, unsigned Threads)
{
  for (const Piece& Own : Pieces)
    for (std::size_t I = 0; I < Own.Notes.Size(); ++I)
      if (Owners.IsShared(Own.Notes[I].Region))
        Plans[Own.Notes[I].Region].Length += Own.Notes[I].End - Own.Notes[I].Begin;
  std::uint64_t Total = 0;
  for (std::size_t Region = 0; Region < Owners.Count(); ++Region) {
    Plans[Region].Start = Total;
    Total += Plans[Region].Length;
  }
  if (Total == 0)
    return 0;
  const std::uint64_t Step = Total / Threads + 1;
  for (std::size_t Region = 0; Region < Owners.Count(); ++Region)
    if (Plans[Region].Length != 0)
      Plans[Region].Split = Plans[Region].Start / Step != (Plans[Region].Start + Plans[Region].Length - 1) / Step;
  return Step;
}

// Twice over the notes: once to count each part's spans, once to hand
// them out. False when the memory cannot be had.
bool SharedRegions::HandOut(const std::vector<Piece>& Pieces, std::uint64_t Step)
{
  for (int Pass = 0; Pass < 2; ++Pass) {
    for (std::size_t Region = 0; Region < Owners.Count(); ++Region)
      Plans[Region].Placed = 0;
    for (const Piece& Own : Pieces)
      for (std::size_t I = 0; I < Own.Notes.Size(); ++I) {
        const Note& Touch = Own.Notes[I];
        if (!Owners.IsShared(Touch.Region))
          continue;
        RegionPlan& Region = Plans[Touch.Region];
        Share& To = Shares[static_cast<std::size_t>((Region.Start + Region.Placed) / Step)];
        Region.Placed += Touch.End - Touch.Begin;
        if (Pass == 1)
          To.Touches[To.Count] = Touch;
        ++To.Count;
      }
    if (Pass == 0)
      for (Share& Own : Shares) {
        Own.Touches.reset(new (std::nothrow) Note[Own.Count]);
        if (!Own.Touches)
          return false;
        Own.Count = 0;
      }
  }
  return true;
}

// The regions made in buffers, laid over the fill in file order (the parts'
// order; a part's buffers hold different regions). False when a chunk
// cannot be had.
bool SharedRegions::LayRooms()
{
  for (std::size_t Region = 0; Region < Owners.Count(); ++Region)
    Plans[Region].Filled = false;
  for (const Share& Own : Shares)
    for (const RegionCopy& Laid : Own.Copies) {
      if (!Laid.Bytes)
        continue;
      if (!Plans[Laid.Region].Filled)
        FillRegion(Laid.Region);
      Plans[Laid.Region].Filled = true;
      const std::size_t Start = Laid.Region << RegionShift;
      const std::size_t Size = RegionEnd(Laid.Region) - Start;
      for (std::size_t I = 0; I < Size;) {
        if (!Laid.Written[I]) {
          ++I;
          continue;
        }
        std::size_t Run = I;
        while (Run < Size && Laid.Written[Run])
          ++Run;
        if (!WriteAgain(Start + I, Laid.Bytes.get() + I, Run - I))
          return false;
        I = Run;
      }
    }
  return true;
}

unsigned SharedRegions::Remake(const std::vector<Piece>& Pieces, unsigned Threads)
{
  Plans.reset(new (std::nothrow) RegionPlan[Owners.Count()]);
  if (!Plans)
    return ErrOutOfMemory;
  const std::uint64_t Step = Plan(Pieces, Threads);
  if (Step == 0)
    return ErrNone;
  Shares.resize(Threads);
  if (!HandOut(Pieces, Step))
    return ErrOutOfMemory;
  if (!RunWorkers(Threads, [&](unsigned Index) { ReadShare(Shares[Index]); }))
    return ErrOutOfMemory;
  for (const Share& Own : Shares)
    if (Own.Error != ErrNone)
      return Own.Error;
  return LayRooms() ? ErrNone : ErrOutOfMemory;
}

}  // namespace

unsigned RemakeSharedRegions(ImageStore& Image, const TextSource& Text, const LoadRules& Rules,
                             const std::vector<Piece>& Pieces, const RegionOwners& Owners, unsigned Threads,
                             bool& Changed)
{
  SharedRegions Regions(Image, Text, Rules, Owners);
  const unsigned Error = Regions.Remake(Pieces, Threads);
  Changed = Regions.Changed();
  return Error;
}
