#include "codec/TokenScanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <new>

#include "platform/CpuFeatures.h"

// Every white-space character is below $21, so blocks without such a byte
// are passed over whole; in a block with one, only the first such byte is
// looked at, then the search goes on after it.
std::size_t FindTokenSpace(const char* Text, std::size_t From, std::size_t End)
{
#ifdef TOVAMAR_SSE2
  const __m128i Limit = _mm_set1_epi8(0x20);
  while (From + 16 <= End) {
    const __m128i Block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text + From));
    const unsigned Low = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(Block, Limit), Limit)));
    if (Low == 0) {
      From += 16;
      continue;
    }
    const std::size_t At = From + static_cast<std::size_t>(std::countr_zero(Low));
    if (IsTokenSpace(Text[At]))
      return At;
    From = At + 1;
  }
#endif
  for (; From < End; ++From)
    if (IsTokenSpace(Text[From]))
      return From;
  return End;
}

std::size_t TokenScanner::ReadStream(void* Context, char* Into, std::size_t Bytes, bool& Failed)
{
  std::FILE* In = static_cast<std::FILE*>(Context);
  const std::size_t Got = std::fread(Into, 1, Bytes, In);
  if (Got == 0 && std::ferror(In))
    Failed = true;
  return Got;
}

TokenScanner::TokenScanner(std::FILE* In, std::size_t ChunkSize) : TokenScanner(Source{ReadStream, In}, 0, ChunkSize) {}

TokenScanner::TokenScanner(Source From, std::uint64_t Start, std::size_t ChunkSize)
    : From(From), Capacity(ChunkSize), ChunkPlace(Start),
      Chunk(NewAlignedChars(std::max(ChunkSize, ByteOrderMark.size()))), Held(new (std::nothrow) char[HeldChars]),
      Text(Chunk.get()), AtStart(Start == 0)
{
}

TokenScanner::TokenScanner(std::string_view Viewed, std::uint64_t Start)
    : From{nullptr, nullptr}, Capacity(0), ChunkPlace(Start), Text(Viewed.data()), Viewed(true)
{
  End = Viewed.size();
  CountLines = false;
}

void TokenScanner::SkipByteOrderMark()
{
  // The mark's three bytes are gathered even from chunks smaller than that.
  while (!Viewed && !Failed && End < ByteOrderMark.size()) {
    const std::size_t Got =
        From.Read(From.Context, Chunk.get() + End, std::max(Capacity, ByteOrderMark.size()) - End, Failed);
    if (Got == 0)
      break;
    End += Got;
  }
  if (std::string_view(Text, End).starts_with(ByteOrderMark))
    Pos = ByteOrderMark.size();
}

bool TokenScanner::Refill()
{
  // Viewed text is all there is.
  if (Viewed)
    return false;
  ChunkPlace += End;
  Pos = 0;
  if (Failed) {
    End = 0;
    return false;
  }
  errno = 0;
  End = From.Read(From.Context, Chunk.get(), Capacity, Failed);
  if (Failed)
    ReadErrno = errno;
  return End != 0;
}

bool TokenScanner::SkipRestOfToken()
{
  MoreInStream = false;
  for (;;) {
    Pos = FindTokenSpace(Text, Pos, End);
    if (Pos < End)
      return true;
    if (!Refill())
      return !Failed;
  }
}

// Passes over the white space before the next token, counting the line
// ends in it: a CR ends a line, and so does an LF that does not follow a
// CR. False at the end of the text (or a read error).
bool TokenScanner::SkipSpace()
{
  for (;;) {
    if (!CountLines) {
      while (Pos < End && IsTokenSpace(Text[Pos]))
        ++Pos;
    }
    for (; Pos < End && IsTokenSpace(Text[Pos]); ++Pos) {
      const char C = Text[Pos];
      if (C == '\n') {
        LineEnds += AfterCR ? 0 : 1;
        AfterCR = false;
      } else {
        LineEnds += C == '\r' ? 1 : 0;
        AfterCR = C == '\r';
      }
    }
    if (Pos < End)
      return true;
    if (!Refill())
      return false;
  }
}

// A token from Start that runs to the end of the chunk: its head is kept
// while the chunks after it are read; what does not fit is read or passed
// over later. False for a read error.
bool TokenScanner::TakeHeld(std::size_t Start, std::size_t Stop)
{
  std::size_t HeldLen = 0;
  for (;;) {
    const std::size_t Take = std::min(Stop - Start, HeldChars - HeldLen);
    std::copy(Text + Start, Text + Start + Take, Held.get() + HeldLen);
    HeldLen += Take;
    Pos = Start + Take;
    if (Take < Stop - Start) {
      MoreInStream = true;
      break;
    }
    if (Stop < End)
      break;
    if (!Refill()) {
      if (Failed)
        return false;
      break;
    }
    Start = Pos;
    Stop = FindTokenSpace(Text, Start, End);
  }
  Current = std::string_view(Held.get(), HeldLen);
  return true;
}

TokenScanner::Scan TokenScanner::Next()
{
  if (AtStart) {
    AtStart = false;
    SkipByteOrderMark();
    if (Failed)
      return Scan::ReadError;
  }
  if (!Ready() || (MoreInStream && !SkipRestOfToken()))
    return Scan::ReadError;
  if (!SkipSpace())
    return Failed ? Scan::ReadError : Scan::End;
  AfterCR = false;
  const std::size_t Start = Pos;
  Place = ChunkPlace + Start;
  const std::size_t Stop = FindTokenSpace(Text, Start, End);
  if (Stop < End || Viewed) {
    // The whole token lies at hand: handed over where it stands.
    Current = std::string_view(Text + Start, Stop - Start);
    Pos = Stop;
    return Scan::Token;
  }
  return TakeHeld(Start, Stop) ? Scan::Token : Scan::ReadError;
}

std::uint64_t TokenScanner::WholeLength()
{
  std::uint64_t Length = Current.size();
  while (MoreInStream) {
    const std::size_t Start = Pos;
    Pos = FindTokenSpace(Text, Pos, End);
    Length += Pos - Start;
    if (Pos < End || !Refill())
      MoreInStream = false;
  }
  return Length;
}
