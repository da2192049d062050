/*
 * Splits a stream into tokens at white space, reading it in chunks. Next gives a view into the
 * chunk when the token ends there, else into Held, which keeps at most HeldChars characters.
 * MoreInStream marks an unread rest, which Echo prints or the following Next skips; a view holds
 * only until that Next.
 */
#include "TokenScanner.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<bool, 256> MakeSpaceTable()
{
  std::array<bool, 256> Table{};
  for (char C : {' ', '\t', '\n', '\v', '\f', '\r'})
    Table[static_cast<unsigned char>(C)] = true;
  return Table;
}

constexpr std::array<bool, 256> IsSpaceTable = MakeSpaceTable();

inline bool IsSpace(char C)
{
  // A plain char may be negative, so it is made unsigned before it indexes the table.
  return IsSpaceTable[static_cast<unsigned char>(C)];
}

}  // namespace

TokenScanner::TokenScanner(std::FILE* In, std::size_t ChunkSize)
    : In(In), Capacity(ChunkSize), Chunk(new char[ChunkSize]), Held(new char[HeldChars])
{
}

bool TokenScanner::Refill()
{
  Pos = 0;
  End = Failed ? 0 : std::fread(Chunk.get(), 1, Capacity, In);
  // Bytes read before an error are still scanned; the failure counts once a read yields nothing,
  // and no read follows it.
  if (End == 0 && std::ferror(In))
    Failed = true;
  return End != 0;
}

// False only for a read error: the end of the input also ends the token.
bool TokenScanner::SkipRestOfToken()
{
  MoreInStream = false;
  for (;;) {
    while (Pos < End && !IsSpace(Chunk[Pos]))
      ++Pos;
    if (Pos < End)
      return true;
    if (!Refill())
      return !Failed;
  }
}

TokenScanner::Scan TokenScanner::Next()
{
  if (MoreInStream && !SkipRestOfToken())
    return Scan::ReadError;
  for (;;) {
    while (Pos < End && IsSpace(Chunk[Pos]))
      ++Pos;
    if (Pos < End)
      break;
    if (!Refill())
      return Failed ? Scan::ReadError : Scan::End;
  }

  std::size_t Start = Pos;
  std::size_t Stop = Start;
  while (Stop < End && !IsSpace(Chunk[Stop]))
    ++Stop;
  if (Stop < End) {
    // The whole token lies in the chunk: hand it over where it stands.
    Current = std::string_view(Chunk.get() + Start, Stop - Start);
    Pos = Stop;
    return Scan::Token;
  }

  // The token runs to the end of the chunk: keep its head while reading on.
  std::size_t HeldLen = 0;
  for (;;) {
    std::size_t Take = std::min(Stop - Start, HeldChars - HeldLen);
    std::copy(Chunk.get() + Start, Chunk.get() + Start + Take, Held.get() + HeldLen);
    HeldLen += Take;
    Pos = Start + Take;
    // Held is full: Pos stays on the first character not kept, where Echo or SkipRestOfToken goes
    // on.
    if (Take < Stop - Start) {
      MoreInStream = true;  // the rest is read or skipped later
      break;
    }
    if (Stop < End)
      break;
    if (!Refill()) {
      // A read error drops the head already kept, while the end of the input completes the token.
      if (Failed)
        return Scan::ReadError;
      break;
    }
    Start = Pos;
    Stop = Start;
    while (Stop < End && !IsSpace(Chunk[Stop]))
      ++Stop;
  }
  Current = std::string_view(Held.get(), HeldLen);
  return Scan::Token;
}

void TokenScanner::Echo(std::FILE* Out)
{
  std::fwrite(Current.data(), 1, Current.size(), Out);
  while (MoreInStream) {
    std::size_t Start = Pos;
    while (Pos < End && !IsSpace(Chunk[Pos]))
      ++Pos;
    std::fwrite(Chunk.get() + Start, 1, Pos - Start, Out);
    if (Pos < End || !Refill())
      MoreInStream = false;
  }
  std::fputc('\n', Out);
}
