#include "load/HexBases.h"

#include <algorithm>
#include <atomic>

#include "codec/TokenScanner.h"
#include "platform/Workers.h"

HexBase HexBaseIndex::At(std::uint64_t Place) const
{
  // The latest piece with a record before Place holds the latest such record.
  for (std::size_t Piece = Pieces.size(); Piece-- > 0;) {
    const std::vector<Entry>& Found = Pieces[Piece];
    const auto After = std::lower_bound(Found.begin(), Found.end(), Place,
                                        [](const Entry& E, std::uint64_t P) { return E.Place < P; });
    if (After != Found.begin())
      return std::prev(After)->Base;
  }
  return HexBase{};
}

namespace {

// The address records of the tokens that begin in [Begin, End).
bool FindInPiece(const TextSource& Text, std::uint64_t Begin, std::uint64_t End,
                 std::vector<HexBaseIndex::Entry>& Found)
{
  // From the character before: a token that runs into the piece belongs to the one before.
  const std::uint64_t From = Begin == 0 ? 0 : Begin - 1;
  TextCursor At{&Text, From};
  TokenScanner Scanner(At.Source(), From, TokenScanner::ChunkChars);
  Scanner.LeaveLinesUncounted();
  if (!Scanner.Ready())
    return false;
  HexRecord Record;
  for (;;) {
    const TokenScanner::Scan Step = Scanner.Next();
    if (Step == TokenScanner::Scan::End)
      return true;
    if (Step == TokenScanner::Scan::ReadError)
      return false;
    const std::uint64_t Place = Scanner.TokenPlace();
    if (Place < Begin)
      continue;
    if (Place >= End)
      return true;
    const std::string_view Token = Scanner.Token();
    // Only a type byte of 02 or 04 can make a base: the rest is passed over undecoded.
    if (Token.size() < HexHeadChars || Token[0] != ':')
      continue;
    const std::uint8_t Type = DecodeHexPair(Token.data() + 7);
    if (Type != HexTypeSegment && Type != HexTypeLinear)
      continue;
    HexBase Base;
    if (ReadHexRecord(Token, Record) == 0 && Base.Take(Record))
      Found.push_back(HexBaseIndex::Entry{Place, Base});
  }
}

}  // namespace

bool HexBaseIndex::Find(const TextSource& Text, unsigned Count)
{
  const unsigned Pieces = std::max(1u, Count);
  this->Pieces.clear();
  this->Pieces.resize(Pieces);
  std::vector<std::vector<Entry>>& Found = this->Pieces;
  std::atomic<bool> Failed{false};
  const std::uint64_t Length = Text.Size();
  const auto BeginOf = [&](unsigned Index) { return Index == 0 ? 0 : Length / Pieces * Index; };
  const bool Ran = RunWorkers(Pieces, [&](unsigned Index) {
    const std::uint64_t End = Index + 1 == Pieces ? UINT64_MAX : BeginOf(Index + 1);
    if (!FindInPiece(Text, BeginOf(Index), End, Found[Index]))
      Failed.store(true, std::memory_order_relaxed);
  });
  return Ran && !Failed.load(std::memory_order_relaxed);
}
