// The token scanner over small read chunks against a plain split on white
// space (after a leading byte-order mark): every token comes out whole (or as
// at least its held head), in order, and its whole length is its true length.
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "codec/TokenScanner.h"

namespace {

bool IsSpace(char C)
{
  return C == ' ' || C == '\t' || C == '\n' || C == '\v' || C == '\f' || C == '\r';
}

std::vector<std::string> Split(std::string_view Text)
{
  std::vector<std::string> Tokens;
  // A byte-order mark at the very start is no part of the first token.
  std::size_t I = Text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  while (I < Text.size()) {
    while (I < Text.size() && IsSpace(Text[I]))
      ++I;
    std::size_t Start = I;
    while (I < Text.size() && !IsSpace(Text[I]))
      ++I;
    if (I > Start)
      Tokens.emplace_back(Text.substr(Start, I - Start));
  }
  return Tokens;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
  FuzzInput Input(Data, Size);
  const std::size_t Chunk = 1 + Input.Byte() % 64;
  const std::uint8_t LengthEvery = Input.Byte();
  const std::string Text(Input.Rest());
  const std::vector<std::string> Want = Split(Text);

  std::FILE* In = fmemopen(const_cast<char*>(Text.data()), Text.size() ? Text.size() : 1, "rb");
  if (Text.empty())
    std::fgetc(In);  // an empty stream: read past its one byte
  TokenScanner Scanner(In, Chunk);
  std::size_t Index = 0;
  for (;;) {
    const TokenScanner::Scan Got = Scanner.Next();
    FUZZ_CHECK(Got != TokenScanner::Scan::ReadError);
    if (Got == TokenScanner::Scan::End)
      break;
    FUZZ_CHECK(Index < Want.size());
    const std::string_view Token = Scanner.Token();
    const std::string& Whole = Want[Index];
    FUZZ_CHECK(Whole.compare(0, Token.size(), Token) == 0);
    FUZZ_CHECK(Token.size() == Whole.size() || Token.size() >= TokenScanner::HeldChars);
    // Now and then the whole length is asked for, which reads on to the
    // token's end: it must be the token's true length, and the tokens after
    // it must come out as before.
    if (LengthEvery != 0 && Index % LengthEvery == 0)
      FUZZ_CHECK(Scanner.WholeLength() == Whole.size());
    ++Index;
  }
  FUZZ_CHECK(Index == Want.size());
  std::fclose(In);
  return 0;
}
