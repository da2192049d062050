// The one loop over the tokens of an input file. A TokenReader carries what
// reading one file needs (its rules, the image's size, the record being
// decoded, the -strict state and the tallies its report is made of) and
// reads the tokens of a scanner through PlaceToken, in file order. What a
// reading does besides is its own: the token-by-token load writes and
// explains (FileLoad), the first reading of a piece stops at anything to
// tell (ParallelLoad), the second reading of a shared region writes only
// the region's bytes (SharedRegions).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Utils.h"
#include "codec/StrictCheck.h"
#include "codec/TokenScanner.h"
#include "load/HexBases.h"
#include "load/TokenPlacement.h"

// What the load of one file met, for the lines printed after it.
struct FileReport {
  InputFormat Format = InputFormat::SRecords;
  std::uint64_t Tokens = 0;
  bool SawRecord = false;           // a token began "S" and a digit (Intel HEX: ":" and a hex digit)
  bool SawData = false;             // a data record was read
  bool SawEnd = false;              // a termination record was read
  std::uint64_t PlacedRecords = 0;  // data records that wrote at least one byte

  std::uint64_t BadChecksums = 0;  // well-formed records with a wrong checksum
  std::uint64_t BadChecksumLine = 0;
  std::uint8_t ChecksumFound = 0;
  std::uint8_t ChecksumRight = 0;

  std::uint64_t Malformed = 0;  // tokens -strict refuses as malformed
  std::uint64_t MalformedLine = 0;

  std::uint64_t Overwrites = 0;  // byte writes that changed a byte the file wrote before
  std::uint64_t OverwriteLine = 0;
  std::uint64_t OverwrittenLine = 0;  // the latest earlier record that wrote that byte
  std::uint32_t OverwriteAddr = 0;    // its image address

  std::uint64_t CroppedBytes = 0;  // what -crop left out
  std::uint64_t CroppedRecords = 0;
  std::uint64_t CroppedLine = 0;

  std::uint64_t ExcludedBytes = 0;  // bytes written in -exclude ranges
  std::uint64_t ExcludedRecords = 0;
  std::uint64_t ExcludedLine = 0;

  std::uint64_t DefaultLowBytes = 0;  // bytes the map's own rule put at $4000-$7FFF (SRecDataRec::DefaultLowBytes)
  std::uint64_t DefaultLowLine = 0;
  std::uint64_t DefaultHighBytes = 0;  // and at $C000-$FFFF (SRecDataRec::DefaultHighBytes)
  std::uint64_t DefaultHighLine = 0;

  std::uint64_t EndLine = 0;       // the first termination record
  std::uint64_t DataAfterEnd = 0;  // data records after it
  std::uint64_t DataAfterEndLine = 0;

  // What placing Token on Line met, kept for the report.
  void Tally(std::string_view Token, std::uint64_t Line, const SRecDataRec& Record, unsigned Error,
             const TokenOutcome& Outcome, bool Strict)
  {
    ++Tokens;
    SawRecord = SawRecord || (Format == InputFormat::IntelHex ? LooksLikeHexRecord(Token) : LooksLikeRecord(Token));
    // Under -strict such tokens are refused, not reported.
    if ((Outcome.Check != 0 && !Strict) || Outcome.LeftOut != 0)
      TallyTold(Token, Line, Outcome, Strict);
    if (Error != 0)
      return;
    if (Outcome.Excluded != 0) {
      ExcludedLine = ExcludedRecords++ == 0 ? Line : ExcludedLine;
      ExcludedBytes += Outcome.Excluded;
    }
    if (Record.RecType == RecTypeData && Record.DefaultLowBytes != 0) {
      DefaultLowLine = DefaultLowBytes == 0 ? Line : DefaultLowLine;
      DefaultLowBytes += Record.DefaultLowBytes;
    }
    if (Record.RecType == RecTypeData && Record.DefaultHighBytes != 0) {
      DefaultHighLine = DefaultHighBytes == 0 ? Line : DefaultHighLine;
      DefaultHighBytes += Record.DefaultHighBytes;
    }
    if (Record.RecType == RecTypeData && !SawEnd)
      SawData = true;
    else
      TallyKind(Record.RecType, Line);
    PlacedRecords += Outcome.Placed != 0 ? 1 : 0;
  }

private:
  void TallyTold(std::string_view Token, std::uint64_t Line, const TokenOutcome& Outcome, bool Strict);
  void TallyKind(std::uint8_t RecType, std::uint64_t Line);
};

// What a reading does with the token just found: reads it, passes over it
// (it lies before the text being read) or stops (it lies after).
enum class TokenStep { Read, Skip, Stop };

// What a reading tells the loop once a token is placed: read on, or end
// the loop with Code.
struct AfterToken {
  enum class Step : std::uint8_t { ReadOn, End };
  Step Next;
  unsigned Code;

  static AfterToken ReadOn() { return AfterToken{Step::ReadOn, 0}; }
  static AfterToken EndWith(unsigned Code) { return AfterToken{Step::End, Code}; }
};

class TokenReader {
public:
  TokenReader(const LoadRules& Rules, std::size_t ImageSize) : Rules(Rules), ImageSize(ImageSize)
  {
    Report.Format = Rules.Format == InputFormat::IntelHex ? InputFormat::IntelHex : InputFormat::SRecords;
  }

  // Reads Scanner's tokens in order until the text ends or How stops.
  // How, the reading:
  //   TokenStep Take(const TokenScanner&): what to do with the token found;
  //   unsigned Write(std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes):
  //     a record's bytes into the image (0, or the code that ends the load);
  //   AfterToken After(TokenReader&, TokenScanner&, unsigned Error, const TokenOutcome&):
  //     read on, or end the loop with a code;
  //   unsigned Ended(TokenReader&): what it returns at the text's end;
  //   unsigned Failed(const TokenScanner&): what it returns when the text cannot be read.
  // A Take of Stop ends the loop with 0. The first token of a file whose
  // format is undecided decides it.
  template <class Reading>
  [[nodiscard]] unsigned Read(TokenScanner& Scanner, Reading& How);

  // A reading that starts inside the file, at the token at Place: an Intel
  // HEX file's base there.
  void StartAt(std::uint64_t Place)
  {
    if (Rules.HexBases != nullptr)
      Hex = Rules.HexBases->At(Place);
  }

  const LoadRules& Rules;
  const std::size_t ImageSize;
  SRecDataRec Record{};
  HexBase Hex;  // an Intel HEX file's address state
  StrictFileState Strict;
  FileReport Report;

private:
  // The loop of Read, for one format (Hex: Intel HEX), from the token Step found.
  template <bool Hex, class Reading>
  [[nodiscard]] unsigned ReadAll(TokenScanner& Scanner, Reading& How, TokenScanner::Scan Step);
};

template <class Reading>
unsigned TokenReader::Read(TokenScanner& Scanner, Reading& How)
{
  const TokenScanner::Scan First = Scanner.Next();
  if (First == TokenScanner::Scan::Token && Rules.Format == InputFormat::Undecided)
    Report.Format = FormatOfFirstToken(Scanner.Token());
  return Report.Format == InputFormat::IntelHex ? ReadAll<true>(Scanner, How, First)
                                                : ReadAll<false>(Scanner, How, First);
}

template <bool Hex, class Reading>
unsigned TokenReader::ReadAll(TokenScanner& Scanner, Reading& How, TokenScanner::Scan Step)
{
  const auto Write = [&How](std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes) {
    return How.Write(Offset, Data, Bytes);
  };
  for (;; Step = Scanner.Next()) {
    switch (Step) {
    case TokenScanner::Scan::End:
      return How.Ended(*this);
    case TokenScanner::Scan::ReadError:
      return How.Failed(Scanner);
    case TokenScanner::Scan::Token:
      break;
    }
    const TokenStep Taken = How.Take(Scanner);
    if (Taken == TokenStep::Stop)
      return 0;
    if (Taken == TokenStep::Skip)
      continue;
    TokenOutcome Outcome;
    unsigned Error;
    if constexpr (Hex)
      Error = PlaceHexToken(Scanner.Token(), Rules, ImageSize, Record, this->Hex, Strict, Write, Outcome);
    else
      Error = PlaceToken(Scanner.Token(), Rules, ImageSize, Record, Strict, Write, Outcome);
    Report.Tally(Scanner.Token(), Scanner.TokenLine(), Record, Error, Outcome, Rules.Strict);
    if (const AfterToken Next = How.After(*this, Scanner, Error, Outcome); Next.Next == AfterToken::Step::End)
      return Next.Code;
  }
}
