/*
 * Writes records into the image, remembers which line wrote which bytes, and words what is
 * reported when records contradict each other. RecordWrites checks a write against earlier files
 * and the file's own records, then notes it in a WriteLog, which is searched backwards to name a
 * byte's writer; a file read in pieces is read again instead. LoadTokens runs a TokenReader with
 * WholeFile receiving its tokens, writes and errors, and FinishFile then turns the report into
 * warnings and a last refusal. Line must be set before a write, as notes and messages use it.
 */
#include "load/FileLoad.h"

#include <algorithm>
#include <new>

#include "Errors.h"
#include "load/ByteNames.h"
#include "load/RefusalReasons.h"
#include "messages/Diagnostics.h"
#include "messages/HexText.h"
#include "pages/PageText.h"
#include "platform/NativeNames.h"

// Notes lie in blocks of fixed size, so growing never moves the notes already taken. On failure
// Count stays as it was, and the log can still be searched.
bool WriteLog::Push(std::uint64_t Value)
{
  // Count is a multiple of the block size when the last block is full, and also at the very start,
  // so the first note makes the first block.
  if ((Count & (BlockNotes - 1)) == 0) {
    std::unique_ptr<std::uint64_t[]> Block(new (std::nothrow) std::uint64_t[BlockNotes]);
    if (!Block || !Blocks.Add(std::move(Block)))
      return false;
  }
  Blocks[Count >> BlockShift][Count & (BlockNotes - 1)] = Value;
  ++Count;
  return true;
}

inline bool WriteLog::Add(std::uint64_t Line, std::uint32_t Offset, std::uint32_t Bytes)
{
  // Records more lines apart than a step holds are joined by notes of no bytes.
  std::uint64_t Step = Line - LastLine;
  for (; Step > MaxStep; Step -= MaxStep)
    if (!Push(MaxStep << 40 | Offset))
      return false;
  LastLine = Line;
  return Push(Step << 40 | std::uint64_t{Bytes} << 32 | Offset);
}

std::uint64_t WriteLog::LastWriter(std::uint32_t Offset) const
{
  std::uint64_t Line = LastLine;
  for (std::size_t I = Count; I-- > 0;) {
    const std::uint64_t Value = Note(I);
    const std::uint32_t From = static_cast<std::uint32_t>(Value);
    const std::uint32_t Bytes = static_cast<std::uint32_t>(Value >> 32) & 0xFFu;
    // The order matters: the unsigned difference would wrap for an offset below From. Comparing
    // differences also spares the sum From + Bytes, which could pass 32 bits. A joining note of no
    // bytes never matches.
    if (Offset >= From && Offset - From < Bytes)
      return Line;
    Line -= Value >> 40;
  }
  // Lines count from 1, so 0 is free to say that no note covers the offset.
  return 0;
}

namespace {

// A refused token on the console, on a line of its own: a token longer than
// any record of its format as its first Longest characters and "...", each
// control character shown as \xHH.
void EchoToken(std::FILE* Out, std::string_view Token, std::uint64_t Length, std::size_t Longest)
{
  // Cut before the control characters are spelled out, so that Longest counts characters of the
  // token and no \xHH is cut in two.
  std::string Shown = ShownText(Token.substr(0, Longest));
  if (Length > Longest)
    Shown += "...";
  WriteConsoleText(Out, Shown + "\n");
}

// A file read again to find the line of its latest record that wrote an
// image offset: nothing is written, and the file is read as it was loaded.
class WriterSearch {
public:
  explicit WriterSearch(std::size_t Offset) : Offset(Offset) {}

  // Stays 0 until a record covers the offset.
  std::uint64_t Found = 0;

  TokenStep Take(const TokenScanner& Scanner)
  {
    Line = Scanner.TokenLine();
    return TokenStep::Read;
  }
  unsigned Write(std::size_t At, const std::uint8_t*, std::size_t Bytes)
  {
    // A later match replaces an earlier one, so the latest record wins, just as in
    // WriteLog::LastWriter.
    if (Offset >= At && Offset - At < Bytes)
      Found = Line;
    return ErrNone;
  }
  // Errors are passed over, so a refused token does not end the search before the records after it
  // are seen.
  AfterToken After(TokenReader&, TokenScanner&, unsigned, const TokenOutcome&) const { return AfterToken::ReadOn(); }
  unsigned Ended(TokenReader&) const { return ErrNone; }
  unsigned Failed(const TokenScanner&) const { return ErrOpenInput; }

private:
  const std::size_t Offset;
  std::uint64_t Line = 0;
};

// The line of the latest record of a file read in pieces that wrote
// Offset; 0 when none did (or the file cannot be read again).
std::uint64_t FindWriter(const ImageFiles::LoadedFile& File, std::size_t ImageSize, std::uint32_t Offset)
{
  // A copy, so that turning the token checks off for the search leaves the file's own rules as
  // they were.
  LoadRules Rules = File.Rules;
  Rules.CheckTokens = false;
  TextCursor At{&File.Text, 0};
  TokenScanner Scanner(At.Source(), 0, TokenScanner::ChunkChars);
  if (!Scanner.Ready())
    return 0;
  TokenReader Reader(Rules, ImageSize);
  WriterSearch How(Offset);
  // A read that fails midway gives 0 even if a line was found, as a later record might have been
  // the right answer.
  return Reader.Read(Scanner, How) == ErrNone ? How.Found : 0;
}

// The line of the earliest file before Latest that wrote Offset, and that
// file; 0 when none did.
std::uint64_t EarlierWriter(ImageFiles& Files, std::size_t Latest, std::size_t ImageSize, std::uint32_t Offset,
                            const ImageFiles::LoadedFile*& Writer)
{
  // Files are tried in load order and the search stops at the first that wrote the byte, so files
  // after it are not read again for nothing.
  for (std::size_t F = 0; F < Latest; ++F) {
    const std::uint64_t Line =
        Files[F].InPieces ? FindWriter(Files[F], ImageSize, Offset) : Files[F].Writes.LastWriter(Offset);
    if (Line != 0) {
      Writer = &Files[F];
      return Line;
    }
  }
  return 0;
}

}  // namespace

std::string PlaceText(const char* Name, InputFormat Format, std::uint64_t Line)
{
  // Room for the longest case: ": segment " with the 20 digits of a 64-bit number and the closing
  // zero takes 31.
  char Text[48];
  if (Format == InputFormat::Elf)
    std::snprintf(Text, sizeof Text, ": segment %llu", static_cast<unsigned long long>(Line - 1));
  else
    std::snprintf(Text, sizeof Text, ":%llu", static_cast<unsigned long long>(Line));
  return Name + std::string(Text);
}

std::string LineText(InputFormat Format, std::uint64_t Line)
{
  return Format == InputFormat::Elf ? "segment " + std::to_string(Line - 1) : "line " + std::to_string(Line);
}

// Searches all files, the latest included, and gives an empty string when none is found to have
// written the offset.
std::string WriterOf(ImageFiles& Files, std::size_t ImageSize, std::uint32_t Offset)
{
  const ImageFiles::LoadedFile* Writer = nullptr;
  const std::uint64_t Line = EarlierWriter(Files, Files.Count(), ImageSize, Offset, Writer);
  return Writer != nullptr ? PlaceText(ShownName(Writer->Name), Writer->Format, Line) : std::string();
}

// Me has to be taken before Files.Add, for only then is the count this file's own index. Members
// are initialised in the order the class declares them, not the order written here, so that
// declaration order must be kept.
RecordWrites::RecordWrites(ImageStore& Image, ImageFiles& Files, const LoadRules& Rules, FileReport& Report,
                           InputFormat Format)
    : Image(Image), Files(Files), Rules(Rules), Report(Report), Format(Format), Me(Files.Count()),
      Mine(Files.Add(Rules.Name, Format)), Name(ShownName(Rules.Name))
{
}

std::string RecordWrites::Place() const
{
  return PlaceText(Name, Format, Line);
}

// The entry for callers in other source files; WriteHere is inline and defined in this one, where
// the token loader calls it directly.
unsigned RecordWrites::Write(std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes, bool Unpaged,
                             std::uint32_t First)
{
  return WriteHere(Offset, Data, Bytes, Unpaged, First);
}

// Writes first and judges by what the write met, so a refused record may already have changed the
// image. The notes come last: the checks look up who wrote a byte before and under which name, and
// would find this very record if it had been noted already.
inline unsigned RecordWrites::WriteHere(std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes, bool Unpaged,
                                        std::uint32_t First)
{
  ImageStore::WriteCheck Check;
  if (!Image.WriteChecked(Offset, Data, Bytes, Check)) {
    NoteReason("%s: no memory for the image", Place().c_str());
    return ErrOutOfMemory;
  }
  if (Check.Conflict != ImageStore::WriteCheck::None)
    return EarlierFileChanged(Check.Conflict);
  // Asked before OwnByteChanged, since two names on one byte are refused in every operation, while
  // a plain overwrite may pass with a warning.
  if (Rules.Banked && Check.Changed != 0)
    if (unsigned Error = OtherNameChanged(Check, Offset, Bytes, Unpaged, First))
      return Error;
  if (Check.Changed != 0)
    if (unsigned Error = OwnByteChanged(Check))
      return Error;
  if (!Mine.Writes.Add(Line, static_cast<std::uint32_t>(Offset), static_cast<std::uint32_t>(Bytes)) ||
      (Rules.Banked && !Names.Name(Offset, Bytes, Unpaged, First))) {
    NoteReason("%s: no memory for the notes of its records", Place().c_str());
    return ErrOutOfMemory;
  }
  return ErrNone;
}

// The same judgement as in WriteHere for a write made elsewhere, without the comparison of names:
// it suits input that is not banked.
unsigned RecordWrites::Met(const ImageStore::WriteCheck& Check)
{
  if (Check.Conflict != ImageStore::WriteCheck::None)
    return EarlierFileChanged(Check.Conflict);
  return Check.Changed != 0 ? OwnByteChanged(Check) : ErrNone;
}

unsigned RecordWrites::Noted(std::size_t Offset, std::size_t Bytes)
{
  // A note has 8 bits for its byte count, so a long run takes several notes of one line: 600 bytes
  // become 255, 255 and 90.
  for (std::size_t At = 0; At < Bytes; At += MaxRecordBytes)
    if (!Mine.Writes.Add(Line, static_cast<std::uint32_t>(Offset + At),
                         static_cast<std::uint32_t>(std::min(MaxRecordBytes, Bytes - At)))) {
      NoteReason("%s: no memory for the notes of its records", Place().c_str());
      return ErrOutOfMemory;
    }
  return ErrNone;
}

std::string RecordWrites::Address(std::size_t Offset) const
{
  // Added in 64 bits, so a map that ends at the top of the 32-bit range does not wrap.
  return HexValue(std::uint64_t{Rules.MapStart} + Offset);
}

std::string RecordWrites::FileAddress(std::size_t Offset, std::uint32_t Processor) const
{
  if (Processor != ByteNames::Paged)
    return ProcessorAddressText(Processor);
  // Undoes the load offset to show the address as the file has it: with the map at $8000 and a
  // load offset of $1000, image offset $10 is $8010 in the image and $7010 in the file. The
  // subtraction wraps in 32 bits just as the addition did.
  return PagedAddressText(static_cast<std::uint32_t>(Rules.MapStart + Offset) - Rules.LoadOffset);
}

// Looks at bytes whose value changed; the same value under two names is no contradiction. A byte
// last named $8002 and now changed by page is refused, while one changed again as $8002 is left to
// OwnByteChanged. The check marks single bytes up to MarkedBytes, which bounds the loop.
unsigned RecordWrites::OtherNameChanged(const ImageStore::WriteCheck& Check, std::size_t Offset, std::size_t Bytes,
                                        bool Unpaged, std::uint32_t First)
{
  for (std::size_t I = 0; I < Bytes && I < ImageStore::WriteCheck::MarkedBytes; ++I) {
    if (!Check.ChangedByte(I))
      continue;
    const std::uint32_t Now = Unpaged ? First + static_cast<std::uint32_t>(I) : ByteNames::Paged;
    const std::uint32_t Before = Names.Of(Offset + I);
    if (Now == Before)
      continue;
    const std::uint64_t EarlierLine = Mine.Writes.LastWriter(static_cast<std::uint32_t>(Offset + I));
    NoteReason("%s: writes %s as %s with another value than %s as %s: the page settings put both on one byte",
               Place().c_str(), Address(Offset + I).c_str(), FileAddress(Offset + I, Now).c_str(),
               LineText(Format, EarlierLine).c_str(), FileAddress(Offset + I, Before).c_str());
    return ErrOverwrite;
  }
  return ErrNone;
}

// Refused whether strict or not. The search ends before Me, so this file's own notes cannot be
// taken for the earlier writer. If that writer was read in pieces and cannot be read again, the
// message names none.
unsigned RecordWrites::EarlierFileChanged(std::size_t Offset)
{
  const ImageFiles::LoadedFile* Earlier = nullptr;
  const std::uint64_t EarlierLine = EarlierWriter(Files, Me, Image.Size(), static_cast<std::uint32_t>(Offset), Earlier);
  NoteReason("%s: overwrites %s written by %s with a different value", Place().c_str(), Address(Offset).c_str(),
             Earlier != nullptr ? PlaceText(ShownName(Earlier->Name), Earlier->Format, EarlierLine).c_str() : "");
  return ErrOverwrite;
}

unsigned RecordWrites::OwnByteChanged(const ImageStore::WriteCheck& Check)
{
  // Put off until it is needed, since the search may walk the whole log and most overwrites are
  // merely counted.
  const auto EarlierRecord = [&] { return Mine.Writes.LastWriter(static_cast<std::uint32_t>(Check.FirstChanged)); };
  if (Rules.Strict) {
    NoteReason("%s: overwrites %s written by %s with a different value", Place().c_str(),
               Address(Check.FirstChanged).c_str(), LineText(Format, EarlierRecord()).c_str());
    return ErrOverwrite;
  }
  // The first overwrite gives the warning its place and earlier line; those after it add to the
  // byte count alone.
  if (Report.Overwrites == 0) {
    Report.OverwriteLine = Line;
    Report.OverwriteAddr = static_cast<std::uint32_t>(Rules.MapStart + Check.FirstChanged);
    Report.OverwrittenLine = EarlierRecord();
  }
  Report.Overwrites += Check.Changed;
  return ErrNone;
}

namespace {

// Where the records of a file loaded token by token go: a record's bytes
// named as the record names them.
class RecordWriter {
public:
  // Keeps references to the reader's record, rules and report, so the reader must outlive this
  // object.
  RecordWriter(ImageStore& Image, ImageFiles& Files, TokenReader& Reader)
      : Writes(Image, Files, Reader.Rules, Reader.Report, Reader.Report.Format), Record(Reader.Record)
  {
  }

  RecordWrites Writes;

  // Data must point into the record's own bytes, as its distance from their start is added to the
  // address. If the first 4 bytes of a record at $8000 fall outside the map, writing begins at
  // $8004.
  unsigned operator()(std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes)
  {
    // The processor address of the first byte written, for a record that names its bytes so.
    const std::uint32_t First = Record.ProcessorAddr + static_cast<std::uint32_t>(Data - Record.Data);
    return Writes.WriteHere(Offset, Data, Bytes, Record.Unpaged, First);
  }

private:
  const SRecDataRec& Record;  // the record being written
};

// A file read token by token: every token, with its line; a refused one is
// shown and explained, and the file is checked whole at its end.
class WholeFile {
public:
  WholeFile(ImageStore& Image, ImageFiles& Files, TokenReader& Reader)
      : Writer(Image, Files, Reader), Rules(Reader.Rules), Name(ShownName(Rules.Name))
  {
  }

  TokenStep Take(const TokenScanner& Scanner)
  {
    // Every token sets the line, whether or not it writes, so a refusal names the token it is
    // about.
    Writer.Writes.Line = Scanner.TokenLine();
    return TokenStep::Read;
  }

  unsigned Write(std::size_t Offset, const std::uint8_t* Data, std::size_t Bytes)
  {
    return Writer(Offset, Data, Bytes);
  }

  AfterToken After(TokenReader& Reader, TokenScanner& Scanner, unsigned Error, const TokenOutcome& Outcome)
  {
    if (Error == ErrNone)
      return AfterToken::ReadOn();
    // The whole length is asked for apart from the token's text, so that the echo and the reason
    // can tell of a token longer than what is shown.
    const std::uint64_t Length = Scanner.WholeLength();
    // A record that contradicts an earlier one is shown in every operation.
    if ((Outcome.Echo || Error == ErrOverwrite) && Error != ErrOutOfMemory)
      EchoToken(Reader.Rules.Console, Scanner.Token(), Length,
                Reader.Report.Format == InputFormat::IntelHex ? MaxHexRecordChars : MaxStrictRecordChars);
    // For these two WriteHere has already recorded the reason, with the place and the earlier
    // writer, and a second one would only blur it.
    if (Error != ErrOverwrite && Error != ErrOutOfMemory)
      NoteRecordRefusal(Error, Scanner.Token(), Length, Writer.Writes.Line, Reader.Rules, Reader.Record, Outcome,
                        Reader.Report.Format);
    return AfterToken::EndWith(Error);
  }

  unsigned Ended(TokenReader& Reader)
  {
    // A missing closing record, or a file without data, is refused here in strict operation alone.
    if (!Rules.Strict)
      return ErrNone;
    const unsigned Error = Reader.Strict.Finish();
    const bool Hex = Reader.Report.Format == InputFormat::IntelHex;
    // Any code but this one is worded as a missing closing record, so a new result of Finish would
    // need a text of its own.
    if (Error == ErrNoDataRecords)
      NoteReason("%s: %s", Name, Hex ? "no data records (type 00)" : "no data records (S1, S2, S3)");
    else if (Error != ErrNone)
      NoteReason("%s: %s", Name,
                 Hex ? "the last record is no end-of-file record (type 01)"
                     : "the last record is no termination record (S7, S8, S9)");
    return Error;
  }

  unsigned Failed(const TokenScanner& Scanner)
  {
    NoteFileReason(Rules.Name, Scanner.SystemError(), "cannot be read");
    return ErrOpenInput;
  }

private:
  RecordWriter Writer;
  const LoadRules& Rules;
  const char* Name;
};

}  // namespace

unsigned LoadTokens(ImageStore& Image, TokenScanner& Scanner, const LoadRules& Rules, FileReport& Report,
                    ImageFiles& Files)
{
  // Returns before the file is entered in Files and leaves the caller's Report untouched.
  if (!Scanner.Ready()) {
    NoteReason("%s: no memory to read it", ShownName(Rules.Name));
    return ErrOutOfMemory;
  }
  TokenReader Reader(Rules, Image.Size());
  WholeFile How(Image, Files, Reader);
  const unsigned Error = Reader.Read(Scanner, How);
  // The writes counted into the reader's report, not the caller's, so it is handed over here,
  // after a failed read too.
  Report = Reader.Report;
  return Error;
}

// Enters a file whose writes are not logged. Its text and rules are kept instead, so that
// FindWriter can read it again; the text must therefore stay readable for as long as writers may
// be looked up.
void AddReadInPieces(ImageFiles& Files, const TextSource& Text, const LoadRules& Rules)
{
  ImageFiles::LoadedFile& File = Files.Add(Rules.Name, Rules.Format);
  File.InPieces = true;
  File.Text = Text;
  File.Rules = Rules;
}

namespace {

// The pages the map's own rule gave the fixed windows, where a part of that
// map may show another page there: with a hint that fits the map.
void WarnOfDefaultPages(const LoadRules& Rules, const FileReport& Report)
{
  const char* Name = ShownName(Rules.Name);
  const InputFormat Format = Report.Format;
  const std::uint32_t FirstPage = Rules.Banks.PPAGEBase;
  // With a first page of $F0 and 16 banks the last page is $FF: the warning then names page $FE as
  // the one used, and the hint offers -lfp FD.
  const std::uint32_t LastPage = FirstPage + Rules.Banks.NumBanks - 1u;
  if (Report.DefaultLowBytes != 0) {
    // Stays empty when neither case fits the map, and the warning then ends without a hint.
    char Hint[96] = "";
    if (LastPage == 0xFF || LastPage == 0x0F)
      std::snprintf(Hint, sizeof Hint,
                    "; parts whose pages end at $FF or $0F show their third-last page there (-lfp %02X)",
                    static_cast<unsigned>(LastPage - 2u));
    else if (FirstPage == 0)
      std::snprintf(Hint, sizeof Hint, "; 8-bit parts whose pages start at $00 show page $01 there (-lfp 1)");
    Warn("%s: %s at %s placed on page %s, the map's second-last page, as no -lfp names that window's page%s",
         PlaceText(Name, Format, Report.DefaultLowLine).c_str(),
         Counted(Report.DefaultLowBytes, "byte", "bytes").c_str(), LowFixedRangeText().c_str(),
         PageNumberText(LastPage - 1u).c_str(), Hint);
  }
  if (Report.DefaultHighBytes != 0)
    Warn("%s: %s at %s placed on page %s, the map's last page, as no -win names that window's page; 8-bit parts "
         "whose pages start at $00 show page $03 there (-win C000 FFFF 3)",
         PlaceText(Name, Format, Report.DefaultHighLine).c_str(),
         Counted(Report.DefaultHighBytes, "byte", "bytes").c_str(), HighFixedRangeText().c_str(),
         PageNumberText(LastPage).c_str());
}

}  // namespace

// To be called after a load that succeeded. It writes nothing to the image, and its one refusal is
// for a file in which no record was seen.
unsigned FinishFile(const LoadRules& Rules, const FileReport& Report)
{
  const char* Name = ShownName(Rules.Name);
  const InputFormat Format = Report.Format;
  const bool Hex = Format == InputFormat::IntelHex;
  // At names the file and the line for the start of a message; Of names the line alone, for places
  // inside one.
  const auto At = [&](std::uint64_t Line) { return PlaceText(Name, Format, Line); };
  const auto Of = [&](std::uint64_t Line) { return LineText(Format, Line); };
  // In strict operation OwnByteChanged refuses an overwrite at once, so there is no count of them
  // left to warn of.
  if (!Rules.Strict) {
    if (Report.BadChecksums != 0)
      Warn("%s: checksum $%02X should be $%02X (%s with wrong checksums)", At(Report.BadChecksumLine).c_str(),
           unsigned{Report.ChecksumFound}, unsigned{Report.ChecksumRight},
           Counted(Report.BadChecksums, "record", "records").c_str());
    if (Report.Malformed != 0)
      Warn("%s: not an %s or malformed (%s)", At(Report.MalformedLine).c_str(), Hex ? "Intel HEX record" : "S-record",
           Counted(Report.Malformed, "token", "tokens").c_str());
    if (Report.Overwrites != 0)
      Warn("%s: overwrites %s written by %s with a different value (%s)", At(Report.OverwriteLine).c_str(),
           HexValue(Report.OverwriteAddr).c_str(), Of(Report.OverwrittenLine).c_str(),
           Counted(Report.Overwrites, "byte", "bytes").c_str());
  }
  WarnOfDefaultPages(Rules, Report);
  // Loaded as the rest, but the general tools stop at the termination record.
  if (Report.DataAfterEnd != 0)
    Warn("%s: %s after the %s of %s", At(Report.DataAfterEndLine).c_str(),
         Counted(Report.DataAfterEnd, "data record", "data records").c_str(),
         Hex ? "end-of-file record" : "termination record", Of(Report.EndLine).c_str());
  // The line shown is that of the first such record, while the counts cover the whole file.
  if (Report.CroppedRecords != 0)
    Tell("%s: %s of %s outside the map left out (first at %s)", Name,
         Counted(Report.CroppedBytes, "byte", "bytes").c_str(),
         Counted(Report.CroppedRecords, "record", "records").c_str(), Of(Report.CroppedLine).c_str());
  if (Report.ExcludedRecords != 0)
    Tell("%s: %s of %s in -exclude ranges left out (first at %s)", Name,
         Counted(Report.ExcludedBytes, "byte", "bytes").c_str(),
         Counted(Report.ExcludedRecords, "record", "records").c_str(), Of(Report.ExcludedLine).c_str());
  // A record left out under -crop still counts as seen, so a file wholly outside the map is not
  // refused here. One code serves all three formats, and the reason tells them apart.
  if (!Report.SawRecord) {
    if (Format == InputFormat::Elf)
      NoteReason("%s: no loadable segment (PT_LOAD) has bytes in the file", Name);
    else if (Hex)
      NoteReason("%s: no token begins with \":\" and a hex digit: not an Intel HEX file", Name);
    else
      NoteReason("%s: no token begins with \"S\" and a digit: not an S-record file", Name);
    return ErrNoSRecords;
  }
  return ErrNone;
}
