// Splits an input stream into white-space separated tokens, read in large
// chunks through a fixed buffer. Line endings play no part: CR, LF, blank,
// tab, vertical tab and form feed all separate tokens. A UTF-8 byte-order
// mark (EF BB BF) at the very start of the stream is skipped; anywhere else
// those bytes are ordinary characters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

#include "platform/AlignedChars.h"
#include "platform/InputText.h"

// The UTF-8 byte-order mark some editors put at a file's start.
inline constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// True for the characters that separate tokens.
inline bool IsTokenSpace(char C)
{
  static constexpr std::array<bool, 256> Table = [] {
    std::array<bool, 256> Spaces{};
    for (char Space : {' ', '\t', '\n', '\v', '\f', '\r'})
      Spaces[static_cast<unsigned char>(Space)] = true;
    return Spaces;
  }();
  return Table[static_cast<unsigned char>(C)];
}

// The position of the first white-space character in Text[From, End), or End.
std::size_t FindTokenSpace(const char* Text, std::size_t From, std::size_t End);

class TokenScanner {
public:
  enum class Scan { Token, End, ReadError };

  // The first characters of a token kept when it does not lie whole in the
  // read buffer (the load checks that this is more than any reader decodes).
  static constexpr std::size_t HeldChars = 1024;
  static constexpr std::size_t ChunkChars = std::size_t{256} << 10;

  // Where the characters come from: Read fills Into with up to Bytes of
  // them and returns how many (0 at the end); it sets Failed on an error.
  struct Source {
    std::size_t (*Read)(void* Context, char* Into, std::size_t Bytes, bool& Failed);
    void* Context;
  };

  // ChunkSize is how much is read at a time; small chunks serve the fuzzer.
  explicit TokenScanner(std::FILE* In, std::size_t ChunkSize = ChunkChars);

  // Characters from From, which stand at place Start of the file; a
  // byte-order mark is skipped only at place 0.
  TokenScanner(Source From, std::uint64_t Start, std::size_t ChunkSize);

  // The tokens of Text, text in memory that stands at place Start of the
  // file, handed over where they stand: nothing is copied or allocated.
  TokenScanner(std::string_view Text, std::uint64_t Start);
  TokenScanner(const TokenScanner&) = delete;
  TokenScanner& operator=(const TokenScanner&) = delete;

  // False when the scanner's buffers could not be had: nothing can be read.
  bool Ready() const { return Viewed || (Chunk != nullptr && Held != nullptr); }

  // Moves to the next token. Scan::End when none is left.
  Scan Next();

  // The current token, or at least its first HeldChars characters.
  std::string_view Token() const { return Current; }

  // The place in the file of the current token's first character.
  std::uint64_t TokenPlace() const { return Place; }

  // The line of the current token's first character, from 1 where the
  // scanner started: a line ends at LF, at CR LF, and at a CR without LF.
  std::uint64_t TokenLine() const { return LineEnds + 1; }

  // For a reader that needs no lines: TokenLine then means nothing.
  void LeaveLinesUncounted() { CountLines = false; }

  // The errno of a read that failed, 0 when it gave none.
  int SystemError() const { return ReadErrno; }

  // The current token's whole length, however long it is: the rest of a
  // token that goes on beyond Token() is read to its end (Token() stays).
  std::uint64_t WholeLength();

private:
  bool Refill();
  bool SkipRestOfToken();
  void SkipByteOrderMark();
  bool SkipSpace();
  bool TakeHeld(std::size_t Start, std::size_t Stop);

  static std::size_t ReadStream(void* Context, char* Into, std::size_t Bytes, bool& Failed);

  Source From;
  std::size_t Capacity;
  std::uint64_t ChunkPlace = 0;  // the place in the file of Chunk[0]
  std::uint64_t Place = 0;
  AlignedChars Chunk;  // what is read into, unless the text is viewed
  std::unique_ptr<char[]> Held;
  const char* Text = nullptr;  // the characters at hand: Chunk, or the viewed text
  bool Viewed = false;
  std::size_t Pos = 0;
  std::size_t End = 0;
  bool Failed = false;
  int ReadErrno = 0;
  std::uint64_t LineEnds = 0;  // line ends before the current token
  bool AfterCR = false;        // the last character passed over was a CR
  bool CountLines = true;
  bool AtStart = true;        // a byte-order mark may come next
  bool MoreInStream = false;  // the current token goes on beyond Current
  std::string_view Current;
};

// A scanner's characters from a place of a text on.
struct TextCursor {
  const TextSource* Text;
  std::uint64_t Place;

  static std::size_t Read(void* Context, char* Into, std::size_t Bytes, bool& Failed)
  {
    TextCursor& Self = *static_cast<TextCursor*>(Context);
    const long long Got = Self.Text->ReadAt(Into, Bytes, Self.Place);
    if (Got < 0) {
      Failed = true;
      return 0;
    }
    Self.Place += static_cast<std::uint64_t>(Got);
    return static_cast<std::size_t>(Got);
  }

  TokenScanner::Source Source() { return TokenScanner::Source{Read, this}; }
};
