#include "load/TokenReader.h"

#include "Errors.h"
#include "load/RefusalReasons.h"

void FileReport::TallyTold(std::string_view Token, std::uint64_t Line, const TokenOutcome& Outcome, bool Strict)
{
  if (!Strict && Outcome.Check == ErrChecksum && BadChecksums++ == 0) {
    BadChecksumLine = Line;
    ChecksumOf(Token, Format == InputFormat::IntelHex, ChecksumFound, ChecksumRight);
  }
  if (!Strict && Outcome.Check == ErrMalformedRecord && Malformed++ == 0)
    MalformedLine = Line;
  if (Outcome.LeftOut != 0) {
    if (CroppedRecords++ == 0)
      CroppedLine = Line;
    CroppedBytes += Outcome.LeftOut;
  }
}

void FileReport::TallyKind(std::uint8_t RecType, std::uint64_t Line)
{
  if (RecType == RecTypeEnd && !SawEnd) {
    SawEnd = true;
    EndLine = Line;
  }
  if (RecType == RecTypeData) {
    SawData = true;
    if (SawEnd && DataAfterEnd++ == 0)
      DataAfterEndLine = Line;
  }
}
