/*
 * Loads one file's S-record tokens into the memory image and accounts for what it met. LoadTokens
 * passes each token from the scanner to PlaceToken, along with the WriteRecord lambda that stores
 * data in the image and logs the write in the file's WriteLog, so that a later clash can name the
 * line that wrote the byte. Findings that don't stop the load gather in the FileReport, which
 * FinishFile turns into warnings once LoadTokens has succeeded.
 */
#include "FileLoad.h"

#include <new>

#include "Diagnostics.h"
#include "HexText.h"
#include "Errors.h"
#include "NativeNames.h"
#include "RefusalReasons.h"

// Count is a multiple of BlockNotes exactly when the blocks in use are full; the mask needs
// BlockNotes to be a power of two, equal to 1 << BlockShift. Count rises only after the note is
// stored, so a failed allocation leaves the log as it was.
bool WriteLog::Push(std::uint64_t Value)
{
  if ((Count & (BlockNotes - 1)) == 0) {
    std::unique_ptr<std::uint64_t[]> Block(new (std::nothrow) std::uint64_t[BlockNotes]);
    if (!Block)
      return false;
    try {
      Blocks.push_back(std::move(Block));
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  Blocks[Count >> BlockShift][Count & (BlockNotes - 1)] = Value;
  ++Count;
  return true;
}

bool WriteLog::Add(std::uint64_t Line, std::uint32_t Offset, std::uint32_t Bytes)
{
  // Records more lines apart than a step holds are joined by notes of no bytes.
  std::uint64_t Step = Line - LastLine;
  for (; Step > MaxStep; Step -= MaxStep)
    if (!Push(MaxStep << 40 | Offset))
      return false;
  LastLine = Line;
  return Push(Step << 40 | std::uint64_t{Bytes} << 32 | Offset);
}

// Walks back from the newest note, so the latest write of the byte wins, and subtracts each step
// to reach the line of the note before. A note of 4 bytes at 0x10 covers 0x13 (3 < 4) but not
// 0x14. Joining notes, with 0 bytes, match nothing and only move the line.
std::uint64_t WriteLog::LastWriter(std::uint32_t Offset) const
{
  std::uint64_t Line = LastLine;
  for (std::size_t I = Count; I-- > 0;) {
    const std::uint64_t Value = Note(I);
    const std::uint32_t From = static_cast<std::uint32_t>(Value);
    const std::uint32_t Bytes = static_cast<std::uint32_t>(Value >> 32) & 0xFFu;
    if (Offset >= From && Offset - From < Bytes)
      return Line;
    Line -= Value >> 40;
  }
  return 0;
}

namespace {

// A refused token on the console, on a line of its own: a token longer than
// any record as its first MaxStrictRecordChars characters and "...", each
// control character shown as \xHH.
void EchoToken(std::FILE* Out, std::string_view Token, std::uint64_t Length)
{
  std::string Shown = ShownText(Token.substr(0, MaxStrictRecordChars));
  if (Length > MaxStrictRecordChars)
    Shown += "...";
  WriteConsoleText(Out, Shown + "\n");
}

// The line of the earliest file before Latest that wrote Offset, and that
// file's name; 0 when none did.
std::uint64_t EarlierWriter(ImageFiles& Files, std::size_t Latest, std::uint32_t Offset, const char*& Name)
{
  for (std::size_t F = 0; F < Latest; ++F)
    if (const std::uint64_t Line = Files[F].Writes.LastWriter(Offset); Line != 0) {
      Name = Files[F].Name;
      return Line;
    }
  return 0;
}

}  // namespace

unsigned LoadTokens(ImageStore& Image, TokenScanner& Scanner, const LoadRules& Rules, FileReport& Report,
                    ImageFiles& Files)
{
  const char* Name = ShownName(Rules.Name);
  if (!Scanner.Ready()) {
    NoteReason("%s: no memory to read it", Name);
    return ErrOutOfMemory;
  }
  // Taken before Add, so Me is this file's own index and EarlierWriter searches only the files
  // added before it.
  const std::size_t Me = Files.Count();
  ImageFiles::LoadedFile& Mine = Files.Add(Rules.Name);
  SRecDataRec SRecData{};
  StrictFileState Strict;
  unsigned long long Line = 0;  // the current token's, as the reasons print it
  const auto Address = [&](std::size_t Offset) { return HexValue(std::uint64_t{Rules.MapStart} + Offset); };
  const auto WriteRecord = [&](std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes) -> unsigned {
    ImageStore::WriteCheck Check;
    if (!Image.WriteChecked(Offset, Data, Bytes, Check)) {
      NoteReason("%s:%llu: no memory for the image", Name, Line);
      return ErrOutOfMemory;
    }
    // A clash with an earlier file's data is refused in either mode; a change to this file's own
    // data, below, stops only a strict load.
    if (Check.Conflict != ImageStore::WriteCheck::None) {
      const char* Earlier = "";
      const unsigned long long EarlierLine =
          EarlierWriter(Files, Me, static_cast<std::uint32_t>(Check.Conflict), Earlier);
      NoteReason("%s:%llu: overwrites %s written by %s:%llu with a different value", Name, Line,
                 Address(Check.Conflict).c_str(), ShownName(Earlier), EarlierLine);
      return ErrOverwrite;
    }
    if (Check.Changed != 0) {
      const unsigned long long By = Mine.Writes.LastWriter(static_cast<std::uint32_t>(Check.FirstChanged));
      if (Rules.Strict) {
        NoteReason("%s:%llu: overwrites %s written by line %llu with a different value", Name, Line,
                   Address(Check.FirstChanged).c_str(), By);
        return ErrOverwrite;
      }
      if (Report.Overwrites == 0) {
        Report.OverwriteLine = Line;
        Report.OverwriteAddr = static_cast<std::uint32_t>(Rules.MapStart + Check.FirstChanged);
        Report.OverwrittenLine = By;
      }
      Report.Overwrites += Check.Changed;
    }
    if (!Mine.Writes.Add(Line, static_cast<std::uint32_t>(Offset), static_cast<std::uint32_t>(Bytes))) {
      NoteReason("%s:%llu: no memory for the notes of its records", Name, Line);
      return ErrOutOfMemory;
    }
    return ErrNone;
  };
  for (;;) {
    switch (Scanner.Next()) {
    case TokenScanner::Scan::End:
      if (Rules.Strict)
        if (unsigned Error = Strict.Finish()) {
          NoteReason("%s: %s", Name,
                     Error == ErrNoDataRecords ? "no data records (S1, S2, S3)"
                                               : "the last record is no termination record (S7, S8, S9)");
          return Error;
        }
      return ErrNone;
    case TokenScanner::Scan::ReadError:
      NoteFileReason(Rules.Name, Scanner.SystemError(), "cannot be read");
      return ErrOpenInput;
    case TokenScanner::Scan::Token:
      break;
    }
    // WriteRecord captures Line by reference, so it must be set before PlaceToken runs.
    Line = Scanner.TokenLine();
    const std::string_view Token = Scanner.Token();
    Report.SawRecord = Report.SawRecord || LooksLikeRecord(Token);
    TokenOutcome Outcome;
    const unsigned Error = PlaceToken(Token, Rules, Image.Size(), SRecData, Strict, WriteRecord, Outcome);
    if (!Rules.Strict && Outcome.Check == ErrChecksum && Report.BadChecksums++ == 0) {
      Report.BadChecksumLine = Line;
      ChecksumOf(Token, Report.ChecksumFound, Report.ChecksumRight);
    }
    if (!Rules.Strict && Outcome.Check == ErrMalformedRecord && Report.Malformed++ == 0)
      Report.MalformedLine = Line;
    if (Outcome.LeftOut != 0) {
      if (Report.CroppedRecords++ == 0)
        Report.CroppedLine = Line;
      Report.CroppedBytes += Outcome.LeftOut;
    }
    if (Error == ErrNone)
      Report.Read(SRecData.RecType, Line);
    if (Error == ErrNone && Outcome.Placed != 0)
      ++Report.PlacedRecords;
    if (Error != ErrNone) {
      const std::uint64_t Length = Scanner.WholeLength();
      // A record that contradicts an earlier one is shown in every operation.
      if ((Outcome.Echo || Error == ErrOverwrite) && Error != ErrOutOfMemory)
        EchoToken(Rules.Console, Token, Length);
      // WriteRecord has noted its own reason when it returns either of these codes.
      if (Error != ErrOverwrite && Error != ErrOutOfMemory)
        NoteRecordRefusal(Error, Token, Length, Line, Rules, SRecData, Outcome);
      return Error;
    }
  }
}

// The report and the write logs are dropped on return, so a caller that wants FinishFile's
// warnings needs the longer form.
unsigned LoadTokens(ImageStore& Image, TokenScanner& Scanner, const LoadRules& Rules)
{
  FileReport Report;
  ImageFiles Files;
  return LoadTokens(Image, Scanner, Rules, Report, Files);
}

unsigned FinishFile(const LoadRules& Rules, const FileReport& Report)
{
  const char* Name = ShownName(Rules.Name);
  // A strict load never raises these three counts: LoadTokens guards the first two with
  // Rules.Strict and returns ErrOverwrite before it reaches the third.
  if (!Rules.Strict) {
    if (Report.BadChecksums != 0)
      Warn("%s:%llu: checksum $%02X should be $%02X (%llu records with wrong checksums)", Name,
           static_cast<unsigned long long>(Report.BadChecksumLine), unsigned{Report.ChecksumFound},
           unsigned{Report.ChecksumRight}, static_cast<unsigned long long>(Report.BadChecksums));
    if (Report.Malformed != 0)
      Warn("%s:%llu: not an S-record or malformed (%llu tokens)", Name,
           static_cast<unsigned long long>(Report.MalformedLine), static_cast<unsigned long long>(Report.Malformed));
    if (Report.Overwrites != 0)
      Warn("%s:%llu: overwrites %s written by line %llu with a different value (%llu bytes)", Name,
           static_cast<unsigned long long>(Report.OverwriteLine), HexValue(Report.OverwriteAddr).c_str(),
           static_cast<unsigned long long>(Report.OverwrittenLine), static_cast<unsigned long long>(Report.Overwrites));
  }
  // Loaded as the rest, but the general tools stop at the termination record.
  if (Report.DataAfterEnd != 0)
    Warn("%s:%llu: %llu data records after the termination record of line %llu", Name,
         static_cast<unsigned long long>(Report.DataAfterEndLine), static_cast<unsigned long long>(Report.DataAfterEnd),
         static_cast<unsigned long long>(Report.EndLine));
  if (Report.CroppedRecords != 0)
    Tell("%s: %llu bytes of %llu records outside the map left out (first at line %llu)", Name,
         static_cast<unsigned long long>(Report.CroppedBytes), static_cast<unsigned long long>(Report.CroppedRecords),
         static_cast<unsigned long long>(Report.CroppedLine));
  // Tested last, so the warnings above appear even when the file is refused. An empty file passes
  // LoadTokens when not strict and is refused here.
  if (!Report.SawRecord) {
    NoteReason("%s: no token begins with \"S\" and a digit: not an S-record file", Name);
    return ErrNoSRecords;
  }
  return ErrNone;
}
