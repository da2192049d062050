#include "load/ParallelLoad.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "Errors.h"
#include "codec/TokenScanner.h"
#include "load/HexBases.h"
#include "load/LoadPieces.h"
#include "load/SharedRegions.h"
#include "load/TokenReader.h"
#include "platform/Workers.h"

namespace {

class PieceLoad {
public:
  PieceLoad(ImageStore& Image, const TextSource& Text, const LoadRules& Rules) : Image(Image), Text(Text), Rules(Rules)
  {
  }

  PiecesOutcome Run(unsigned Count);

  // A piece met something to tell or was refused: every piece may stop, as
  // the file is loaded again token by token.
  std::atomic<bool> Stopped{false};

  ImageStore& Image;
  RegionOwners& Regions() { return Owners; }

  // What the pieces met, in file order, once all have run.
  FileReport Report;

private:
  void Cut(unsigned Count);
  void ReadPiece(unsigned Index);
  bool Follow();

  const TextSource& Text;
  const LoadRules& Rules;
  std::vector<Piece> Pieces;
  RegionOwners Owners;
};

// The first reading of one piece: its own tokens (those that begin in it),
// written into the regions it owns; it stops at anything to tell.
class PieceReading {
public:
  PieceReading(PieceLoad& Load, Piece& Own, std::uint32_t Me) : Load(Load), Own(Own), Me(Me) {}

  TokenStep Take(const TokenScanner& Scanner)
  {
    if (Load.Stopped.load(std::memory_order_relaxed))
      return TokenStep::Stop;
    TokenBegin = Scanner.TokenPlace();
    TokenEnd = TokenBegin + Scanner.Token().size();
    return TokenBegin < Own.Begin ? TokenStep::Skip : TokenBegin >= Own.End ? TokenStep::Stop : TokenStep::Read;
  }

  unsigned Write(std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes);

  AfterToken After(TokenReader& Reader, TokenScanner&, unsigned Error, const TokenOutcome& Outcome)
  {
    // Data after a termination record is reported, with its lines, and so
    // are bytes the map's own rule put at $4000-$7FFF or $C000-$FFFF.
    const bool Data = Reader.Record.RecType == RecTypeData;
    const bool DataAfterEnd = Reader.Report.SawEnd && Data;
    const bool DefaultLow = Data && (Reader.Record.DefaultLowBytes != 0 || Reader.Record.DefaultHighBytes != 0);
    if (Error == ErrNone && !Changed && Outcome.Check == ErrNone && Outcome.LeftOut == 0 && Outcome.Excluded == 0 &&
        !DataAfterEnd && !DefaultLow)
      return AfterToken::ReadOn();
    Load.Stopped.store(true, std::memory_order_relaxed);
    return AfterToken::EndWith(Error);
  }

  unsigned Ended(TokenReader&) const { return ErrNone; }

  unsigned Failed(const TokenScanner&)
  {
    Load.Stopped.store(true, std::memory_order_relaxed);
    return ErrOpenInput;
  }

private:
  PieceLoad& Load;
  Piece& Own;
  const std::uint32_t Me;
  std::uint64_t TokenBegin = 0;
  std::uint64_t TokenEnd = 0;
  // A byte of this piece given another value: a change in the file, reported.
  bool Changed = false;
  // The region claimed last and whether it is this piece's: a claim's
  // answer for a region never changes, so it is asked once a run of writes.
  std::size_t ClaimedRegion = SIZE_MAX;
  bool Mine = false;
};

unsigned PieceReading::Write(std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes)
{
  while (Bytes != 0) {
    const std::size_t Region = Offset >> RegionShift;
    const std::size_t Span = std::min(Bytes, RegionBytes - (Offset & (RegionBytes - 1)));
    Note* Last = Own.Notes.Last();
    if (Last != nullptr && Last->Region == Region)
      Last->End = TokenEnd;
    else if (!Own.Notes.Add(Note{TokenBegin, TokenEnd, Region}))
      return ErrOutOfMemory;
    if (Region != ClaimedRegion) {
      ClaimedRegion = Region;
      Mine = Load.Regions().Claim(Region, Me);
    }
    if (Mine) {
      ImageStore::WriteCheck Check;
      if (!Load.Image.WriteChecked(Offset, Data, Span, Check))
        return ErrOutOfMemory;
      // A piece's writes to a byte follow each other in file order: a
      // change among them is a change in the file.
      Changed = Changed || Check.Changed != 0 || Check.Conflict != ImageStore::WriteCheck::None;
    }
    Offset += Span;
    Data += Span;
    Bytes -= Span;
  }
  return ErrNone;
}

void PieceLoad::ReadPiece(unsigned Index)
{
  Piece& Own = Pieces[Index];
  // From the character before the piece: a token that runs into the piece
  // from before belongs to the piece before.
  const std::uint64_t From = Own.Begin == 0 ? 0 : Own.Begin - 1;
  TextCursor At{&Text, From};
  TokenScanner Scanner(At.Source(), From, PieceReadBytes);
  Scanner.LeaveLinesUncounted();
  if (!Scanner.Ready()) {
    Stopped.store(true, std::memory_order_relaxed);
    return;
  }
  TokenReader Reader(Rules, Image.Size());
  Reader.StartAt(Own.Begin);
  PieceReading How(*this, Own, Index + 1);
  (void)Reader.Read(Scanner, How);
  Own.Strict = Reader.Strict;
  Own.Report = Reader.Report;
}

// Equal spans of the text; every piece after the first starts past
// where a byte-order mark could stand, and the last reads on to the end,
// however far the file now goes. A piece's reading starts at the character
// before it, which is put on a 4 KiB boundary: the kernel's copies into the
// read buffer then run aligned, three times as fast as from an odd place.
void PieceLoad::Cut(unsigned Count)
{
  constexpr std::uint64_t ReadAlignment = 4096;
  const std::uint64_t Length = Text.Size();
  const std::uint64_t Mark = ByteOrderMark.size() + 1;
  auto BeginOf = [&](unsigned Index) -> std::uint64_t {
    if (Index == 0)
      return 0;
    const std::uint64_t Share = Length / Count * Index;
    return std::max<std::uint64_t>(Share / ReadAlignment * ReadAlignment + 1, Mark);
  };
  Pieces.resize(Count);
  for (unsigned Index = 0; Index < Count; ++Index) {
    Piece& Own = Pieces[Index];
    Own.Begin = BeginOf(Index);
    Own.End = Index + 1 == Count ? UINT64_MAX : BeginOf(Index + 1);
    Own.End = std::max(Own.End, Own.Begin);
  }
}

// The pieces' reports and -strict states in file order: true, or false
// for data after a termination record.
bool PieceLoad::Follow()
{
  for (const Piece& Own : Pieces) {
    Report.Tokens += Own.Report.Tokens;
    if (Report.SawEnd && Own.Report.SawData)
      return false;
    Report.SawRecord = Report.SawRecord || Own.Report.SawRecord;
    Report.SawData = Report.SawData || Own.Report.SawData;
    Report.SawEnd = Report.SawEnd || Own.Report.SawEnd;
    Report.PlacedRecords += Own.Report.PlacedRecords;
  }
  return true;
}

PiecesOutcome PieceLoad::Run(unsigned Count)
{
  Report.Format = Rules.Format;
  Cut(Count);
  if (!Owners.Make(Image.Size()))
    return PiecesOutcome::OutOfMemory;
  if (!RunWorkers(Count, [this](unsigned Index) { ReadPiece(Index); }))
    return PiecesOutcome::OutOfMemory;
  // Anything to tell, and any refusal, is found again token by token.
  if (Stopped.load(std::memory_order_relaxed) || !Follow())
    return PiecesOutcome::NeedsFullLoad;
  StrictFileState Strict;
  for (const Piece& Own : Pieces)
    if (Own.Report.Tokens != 0)
      Strict.Follow(Own.Strict);
  bool Changed = false;
  if (Owners.AnyShared() &&
      (RemakeSharedRegions(Image, Text, Rules, Pieces, Owners, Count, Changed) != ErrNone || Changed))
    return PiecesOutcome::NeedsFullLoad;
  return Rules.Strict && Strict.Finish() != ErrNone ? PiecesOutcome::NeedsFullLoad : PiecesOutcome::Loaded;
}

}  // namespace

namespace {

// The format of Text, told by its first token; Undecided when it cannot be read.
InputFormat FormatOfText(const TextSource& Text)
{
  TextCursor At{&Text, 0};
  TokenScanner Scanner(At.Source(), 0, ByteOrderMark.size() + 64);
  if (!Scanner.Ready())
    return InputFormat::Undecided;
  const TokenScanner::Scan Step = Scanner.Next();
  return Step == TokenScanner::Scan::ReadError ? InputFormat::Undecided
         : Step == TokenScanner::Scan::End     ? InputFormat::SRecords
                                               : FormatOfFirstToken(Scanner.Token());
}

}  // namespace

unsigned LoadSource(ImageStore& Image, const TextSource& Text, const LoadRules& FileRules, unsigned Pieces,
                    FileReport& Report, ImageFiles& Files)
{
  LoadRules Rules = FileRules;
  if (Rules.Format == InputFormat::Undecided)
    Rules.Format = FormatOfText(Text);
  // An Intel HEX file's pieces start with the base in force there.
  HexBaseIndex Bases;
  const bool Hex = Rules.Format == InputFormat::IntelHex;
  if (Pieces >= 1 && Rules.Format != InputFormat::Undecided && (!Hex || Bases.Find(Text, Pieces))) {
    Rules.HexBases = Hex ? &Bases : nullptr;
    PieceLoad Work(Image, Text, Rules);
    if (Work.Run(Pieces > MaxThreads ? MaxThreads : Pieces) == PiecesOutcome::Loaded) {
      Rules.HexBases = nullptr;
      AddReadInPieces(Files, Text, Rules);
      Report = Work.Report;
      return ErrNone;
    }
    // Read once more token by token, from what the image held before.
    Image.ForgetFile();
  }
  TextCursor At{&Text, 0};
  TokenScanner Scanner(At.Source(), 0, PieceReadBytes);
  return LoadTokens(Image, Scanner, Rules, Report, Files);
}
