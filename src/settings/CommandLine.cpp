#include "settings/CommandLine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "Errors.h"
#include "Globals.h"
#include "messages/Diagnostics.h"
#include "output/OutputFormat.h"
#include "pages/PageLayout.h"
#include "pages/PageText.h"

namespace {

bool IsSpace(char C)
{
  return C == ' ' || C == '\t' || C == '\n' || C == '\v' || C == '\f' || C == '\r';
}

int DigitValue(char C)
{
  if (C >= '0' && C <= '9')
    return C - '0';
  if (C >= 'a' && C <= 'z')
    return C - 'a' + 10;
  if (C >= 'A' && C <= 'Z')
    return C - 'A' + 10;
  return 99;
}

// The words of one command line, handed out one at a time.
class WordReader {
public:
  WordReader(int argc, const char* const argv[], Settings& Run, std::vector<std::string>& Warnings)
      : Run(Run), Warnings(Warnings), Count(argc), Words(argv)
  {
  }
  // The settings the words fill.
  Settings& Run;
  // Where the words beyond their width are reported.
  std::vector<std::string>& Warnings;
  // The option being read, as typed, and where its words begin.
  void StartOption() { OptionAt = Index - 1; }
  const char* Option() const { return Words[OptionAt]; }
  // The option and the words it took so far: "-m 1000 1000 8".
  std::string OptionText() const { return Option() + TakenSince(OptionAt + 1); }
  bool AtEnd() const { return Index >= Count; }
  const char* Peek() const { return AtEnd() ? nullptr : Words[Index]; }
  // The next word, or null when the command line has ended.
  const char* Take()
  {
    LastTaken = AtEnd() ? nullptr : Words[Index++];
    return LastTaken;
  }
  // The word Take last gave, or null when it gave none.
  const char* Last() const { return LastTaken; }
  // The words from word First to the last one taken, each after a blank.
  std::string TakenSince(int First) const
  {
    std::string Text;
    for (int I = First; I < Index; ++I)
      (Text += ' ') += Words[I];
    return Text;
  }
  int Place() const { return Index; }

private:
  int OptionAt = 0;
  const char* LastTaken = nullptr;
  int Count;
  const char* const* Words;
  int Index = 1;
};

// Reads the next word as a number; Missing or not wholly a number gives Refusal.
unsigned TakeNumber(WordReader& Words, int Base, std::uint32_t& Value, unsigned Refusal)
{
  const char* Word = Words.Take();
  return Word != nullptr && ReadNumberWord(Word, Base, Value) ? ErrNone : Refusal;
}

// Reads the next word as a hexadecimal number for a setting of Bits bits
// (8 or 32), whose value is the number's low bits; a word beyond the
// setting is taken all the same, and reported.
unsigned TakeHex(WordReader& Words, unsigned Bits, std::uint32_t& Value, unsigned Refusal)
{
  const char* Word = Words.Take();
  bool Beyond32 = false;
  if (Word == nullptr || !ReadNumberWord(Word, 16, Value, &Beyond32))
    return Refusal;
  char Taken[16];
  if (Bits == 8 && (Beyond32 || Value > 0xFF))
    std::snprintf(Taken, sizeof Taken, "$%02X", unsigned{Value & 0xFF});
  else if (Bits == 32 && Beyond32)
    std::snprintf(Taken, sizeof Taken, "$%X", unsigned{Value});
  else
    return ErrNone;
  Words.Warnings.push_back(std::string(Words.Option()) + " " + Word + ": more than " + std::to_string(Bits) +
                           " bits, taken as " + Taken);
  return ErrNone;
}

bool BlockSizeInRange(std::uint32_t Size)
{
  return Size >= MinBlockSize && Size <= MaxBlockSize;
}

void SetPresetMap(Settings& Run, std::uint32_t Start, std::uint32_t End, std::uint8_t BlockSize)
{
  Run.ReformatOpt = 1;
  Run.MapStartAddr = Start;
  Run.MapEndAddr = End;
  ApplyAddressRule(Run);
  Run.SRecBlockSize = BlockSize;
}

// A block size outside what a record holds, refused with its option's words.
unsigned BadBlockSize(const WordReader& Words)
{
  NoteReason("%s: the block size must be %u to %u bytes", Words.OptionText().c_str(), unsigned{MinBlockSize},
             unsigned{MaxBlockSize});
  return ErrBlockSize;
}

unsigned ParseMapOption(WordReader& Words)
{
  Settings& Run = Words.Run;
  if (Run.ReformatOpt)
    return ErrReformatTwice;
  Run.InputBanked = 0;
  Run.ReformatOpt = 1;
  if (unsigned Error = TakeHex(Words, 32, Run.MapStartAddr, ErrStartAddr))
    return Error;
  if (unsigned Error = TakeHex(Words, 32, Run.MapEndAddr, ErrEndAddr))
    return Error;
  ApplyAddressRule(Run);
  std::uint32_t BlockSize;
  if (unsigned Error = TakeNumber(Words, 10, BlockSize, ErrMBlockSize))
    return Error;
  if (Run.MapStartAddr >= Run.MapEndAddr) {
    NoteReason("%s: the end address must be above the start address", Words.OptionText().c_str());
    return ErrEndBeforeStart;
  }
  if (!BlockSizeInRange(BlockSize))
    return BadBlockSize(Words);
  Run.SRecBlockSize = static_cast<std::uint8_t>(BlockSize);
  return ErrNone;
}

unsigned ParseBankedOption(WordReader& Words)
{
  Settings& Run = Words.Run;
  if (Run.ReformatOpt) {
    NoteReason("%s: a map option came before -b, which gives the map of banked input itself",
               Words.OptionText().c_str());
    return ErrBNotFirstMap;
  }
  Run.ReformatOpt = 1;
  Run.InputBanked = 1;
  if (unsigned Error = TakeNumber(Words, 10, Run.NumBanks, ErrNumBanks))
    return Error;
  if (unsigned Error = TakeHex(Words, 32, Run.PPAGEBase, ErrPPAGEBase))
    return Error;
  std::uint32_t SRecBlockSizeTmp;
  if (const char* Word = Words.Peek(); Word != nullptr && ReadNumberWord(Word, 10, SRecBlockSizeTmp)) {
    Words.Take();
    if (!BlockSizeInRange(SRecBlockSizeTmp))
      return BadBlockSize(Words);
    Run.SRecBlockSize = static_cast<std::uint8_t>(SRecBlockSizeTmp);
  }
  // The map must fit the 32-bit address space: first its size, then its end.
  if (std::uint64_t{Run.NumBanks} * PageBytes > (std::uint64_t{1} << 32))
    return ErrNumBanks;
  const std::int64_t LastAddr =
      static_cast<std::int64_t>((std::uint64_t{Run.PPAGEBase} + Run.NumBanks) * PageBytes) - 1;
  if (LastAddr > 0xFFFFFFFFll) {
    NoteReason("%s: the map's pages would pass $FFFFFFFF", Words.OptionText().c_str());
    return ErrPPAGEBase;
  }
  ApplyPageRule(Run);
  return ErrNone;
}

// A byte option (-f, -es) or the load offset (-of), of Bits bits: needs a
// map option first.
unsigned ParseValueOption(WordReader& Words, unsigned NoMap, unsigned BadNumber, unsigned Bits, std::uint32_t& Value)
{
  Settings& Run = Words.Run;
  if (!Run.ReformatOpt)
    return NoMap;
  return TakeHex(Words, Bits, Value, BadNumber);
}

// An address of -sum: a hexadecimal image address, or PP:AAAA, page PP and
// window address AAAA ($8000-$BFFF), which is PP * $4000 + AAAA - $8000.
unsigned TakeSumAddress(WordReader& Words, std::uint32_t& Address)
{
  const char* Word = Words.Peek();
  const char* Colon = Word != nullptr ? std::strchr(Word, ':') : nullptr;
  if (Colon == nullptr)
    return TakeHex(Words, 32, Address, ErrSumAddress);
  Words.Take();
  const std::string Page(Word, Colon);
  std::uint32_t PageNum, Window;
  bool Beyond = false;
  if (!ReadNumberWord(Page.c_str(), 16, PageNum, &Beyond) || Beyond || PageNum > MaxImagePage ||
      !ReadNumberWord(Colon + 1, 16, Window) || !InWindow(Window)) {
    NoteReason("%s: %s is no page and window address %s of a page up to $%X", Words.OptionText().c_str(), Word,
               WindowRangeText().c_str(), static_cast<unsigned>(MaxImagePage));
    return ErrSumAddress;
  }
  Address = PageStart(PageNum) + (Window - WindowStart);
  return ErrNone;
}

// -sum Method Start End At.
unsigned ParseSumOption(WordReader& Words)
{
  Settings& Run = Words.Run;
  const char* Word = Words.Take();
  SumOption Sum{};
  if (Word == nullptr)
    return ErrSumMethod;
  switch (ParseSumMethod(Word, Sum.Method, Sum.LittleEndian)) {
  case MethodWord::Known:
    break;
  case MethodWord::BadCrc:
    return ErrSumMethod;
  case MethodWord::NoSuchMethod:
    NoteReason("%s: no such method; methods: %s", Words.OptionText().c_str(), SumMethodNames().c_str());
    return ErrSumMethod;
  case MethodWord::ZeroPolynomial:
    NoteReason("%s: the polynomial must not be 0", Words.OptionText().c_str());
    return ErrSumMethod;
  case MethodWord::TwoCrc32:
    NoteReason("%s: two CRCs go by that name here: CRC-32 (CRC-32/ISO-HDLC, as zip) and CRC-32/BZIP2 (the -crc "
               "line's); name one",
               Words.OptionText().c_str());
    return ErrSumMethod;
  }
  for (std::uint32_t* Address : {&Sum.Start, &Sum.End, &Sum.At})
    if (unsigned Error = TakeSumAddress(Words, *Address))
      return Error;
  if (Sum.Start > Sum.End) {
    NoteReason("%s: the end address must not be below the start address", Words.OptionText().c_str());
    return ErrSumAddress;
  }
  for (const char* C = Word; *C != '\0'; ++C)
    Sum.Shown += static_cast<char>(*C >= 'a' && *C <= 'z' ? *C - 'a' + 'A' : *C);
  Run.SumOptions.push_back(Sum);
  return ErrNone;
}

// A page whose first address lies beyond 32 bits, refused with its option's words.
unsigned BadPage(const WordReader& Words, unsigned Refusal)
{
  NoteReason("%s: pages end at $%X, whose last address is $FFFFFFFF", Words.OptionText().c_str(),
             static_cast<unsigned>(MaxImagePage));
  return Refusal;
}

// -win Start End Page: processor addresses Start-End, within one 16 KB
// quarter, on page Page. Every word is read before the range is tested.
unsigned ParseWindowOption(WordReader& Words)
{
  Settings& Run = Words.Run;
  PageWindow Window;
  if (unsigned Error = TakeNumber(Words, 16, Window.Start, ErrWindowRange))
    return Error;
  if (unsigned Error = TakeNumber(Words, 16, Window.End, ErrWindowRange))
    return Error;
  if (unsigned Error = TakeHex(Words, 32, Window.Page, ErrWindowPage))
    return Error;
  if (Window.Page > MaxImagePage)
    return BadPage(Words, ErrWindowPage);
  std::string Why;
  if (Window.Start > Window.End)
    Why = "the end address must not be below the start address";
  else if (Window.End > ProcessorSpaceBytes - 1)
    Why = "the processor's addresses end at $FFFF";
  else if (QuarterOf(Window.Start) != QuarterOf(Window.End))
    Why = "a range lies within one 16 KB quarter: " + QuartersText();
  if (!Why.empty()) {
    NoteReason("%s: %s", Words.OptionText().c_str(), Why.c_str());
    return ErrWindowRange;
  }
  Run.PageWindows.push_back(Window);
  return ErrNone;
}

unsigned ParseCompareOption(WordReader& Words, std::uint8_t& Flag, const std::uint8_t& Other, unsigned Twice)
{
  Settings& Run = Words.Run;
  if (Flag)
    return Twice;
  if (Other)
    return ErrClAndCb;
  const char* Name = Words.Take();
  if (Name == nullptr)
    return ErrBadOption;
  Flag = 1;
  Run.InFileName2P = Name;
  return ErrNone;
}

// The device presets: a map, a block size, and for -pellan the fill and
// erased value $00.
unsigned ParsePreset(Settings& Run, const std::string& Option)
{
  if (Run.ReformatOpt)
    return ErrReformatTwice;
  if (Option == "-vexa") {
    SetPresetMap(Run, 0, 0x1FFFF, 64);
  } else if (Option == "-mirto") {
    SetPresetMap(Run, 0x1000, 0xFFFF, 64);
  } else {
    SetPresetMap(Run, 0x8000, 0xFFFF, 16);
    Run.ErasedState = 0;
    Run.MapFillByte = 0;
  }
  return ErrNone;
}

// The options that name a file: -o (the output), -add (one more input).
unsigned ParseNameOption(const std::string& Option, WordReader& Words)
{
  Settings& Run = Words.Run;
  const char* Name = Words.Take();
  if (Name == nullptr)
    return ErrBadOption;
  if (Option == "-o")
    Run.OutputFileName = Name;
  else
    Run.AddFileNames.push_back(Name);
  return ErrNone;
}

// The options that take a hexadecimal value: -f, -es, -of, -lfp, -oo.
unsigned ParseHexOption(const std::string& Option, WordReader& Words)
{
  Settings& Run = Words.Run;
  std::uint32_t Value;
  if (Option == "-f" || Option == "-es") {
    const bool Fill = Option == "-f";
    if (unsigned Error = ParseValueOption(Words, Fill ? ErrMapBeforeF : ErrMapBeforeEs,
                                          Fill ? ErrFillByte : ErrErasedByte, 8, Value))
      return Error;
    (Fill ? Run.MapFillByte : Run.ErasedState) = static_cast<std::uint8_t>(Value);
    return ErrNone;
  }
  if (Option == "-of")
    return ParseValueOption(Words, ErrMapBeforeOf, ErrLoadOffset, 32, Run.LoadOffset);
  if (Option == "-lfp") {
    // The page of $4000-$7FFF, in the order of the -win ranges.
    if (unsigned Error = TakeHex(Words, 32, Value, ErrLoFixedPage))
      return Error;
    if (Value > MaxImagePage)
      return BadPage(Words, ErrLoFixedPage);
    Run.PageWindows.push_back(PageWindow{LowFixedStart, WindowStart - 1, Value});
    return ErrNone;
  }
  if (unsigned Error = TakeHex(Words, 32, Run.OutputOffset, ErrOutputOffset))
    return Error;
  Run.OutputOffsetOpt = 1;
  return ErrNone;
}

// A flag that an option sets, repeatable.
template <std::uint8_t Settings::*Flag>
unsigned SetFlag(WordReader& Words, ParseOutcome&, const std::string&)
{
  Words.Run.*Flag = 1;
  return ErrNone;
}

unsigned ParseS2(WordReader& Words, ParseOutcome&, const std::string&)
{
  Settings& Run = Words.Run;
  if (Run.ForceS2)
    return ErrS2Twice;
  Run.ForceS2 = 1;
  return ErrNone;
}

unsigned ParseFormat(WordReader& Words, ParseOutcome&, const std::string& Option)
{
  Settings& Run = Words.Run;
  // The later of -ihex and -bin wins.
  Run.OutputFormatOpt = static_cast<std::uint8_t>(Option == "-ihex" ? OutputFormat::IntelHex : OutputFormat::Binary);
  return ErrNone;
}

// -exclude Start End: image addresses as -sum takes them (hex, or PP:AAAA),
// End included; the range is tested against the map at the operation's start.
unsigned ParseExclude(WordReader& Words, ParseOutcome&, const std::string&)
{
  ImageRange Range{};
  for (std::uint32_t* Address : {&Range.Start, &Range.End})
    if (TakeSumAddress(Words, *Address) != ErrNone)
      return ErrExcludeRange;
  if (Range.Start > Range.End) {
    NoteReason("%s: the end address must not be below the start address", Words.OptionText().c_str());
    return ErrExcludeRange;
  }
  Words.Run.Excludes.push_back(Range);
  return ErrNone;
}

// -header Text: 1 to 60 printable characters ($20-$7E); a later one
// replaces an earlier.
unsigned ParseHeader(WordReader& Words, ParseOutcome&, const std::string&)
{
  const char* Word = Words.Take();
  if (Word == nullptr)
    return ErrHeaderText;
  const std::string_view Text(Word);
  constexpr std::size_t MaxHeaderChars = 60;
  const bool Printable = std::all_of(Text.begin(), Text.end(), [](char C) { return C >= 0x20 && C <= 0x7E; });
  if (Text.empty() || Text.size() > MaxHeaderChars || !Printable) {
    NoteReason("%s: the text must be 1 to %u characters from $20 to $7E", Words.OptionText().c_str(),
               static_cast<unsigned>(MaxHeaderChars));
    return ErrHeaderText;
  }
  Words.Run.HeaderText = Text;
  return ErrNone;
}

// -start Address: hexadecimal up to $FFFFFFFF, with or without 0x; no sign,
// no blank, nothing beyond 32 bits.
unsigned ParseStart(WordReader& Words, ParseOutcome&, const std::string&)
{
  const char* Word = Words.Take();
  if (Word == nullptr)
    return ErrStartAddress;
  // The number rule of every hex word, less its blanks and signs in front.
  std::uint32_t Value = 0;
  bool Beyond32 = false;
  if (DigitValue(Word[0]) >= 16 || !ReadNumberWord(Word, 16, Value, &Beyond32) || Beyond32) {
    NoteReason("%s: the address must be hexadecimal, up to $FFFFFFFF", Words.OptionText().c_str());
    return ErrStartAddress;
  }
  Words.Run.StartOpt = 1;
  Words.Run.StartAddress = Value;
  return ErrNone;
}

template <ParseOutcome Shown>
unsigned Show(WordReader&, ParseOutcome& Outcome, const std::string&)
{
  Outcome = Shown;
  return ErrNone;
}

unsigned Preset(WordReader& Words, ParseOutcome&, const std::string& Option)
{
  return ParsePreset(Words.Run, Option);
}
unsigned Named(WordReader& Words, ParseOutcome&, const std::string& Option)
{
  return ParseNameOption(Option, Words);
}
unsigned CompareLinearFile(WordReader& Words, ParseOutcome&, const std::string&)
{
  Settings& Run = Words.Run;
  return ParseCompareOption(Words, Run.CompareLinear, Run.CompareBanked, ErrClTwice);
}
unsigned CompareBankedFile(WordReader& Words, ParseOutcome&, const std::string&)
{
  Settings& Run = Words.Run;
  return ParseCompareOption(Words, Run.CompareBanked, Run.CompareLinear, ErrCbTwice);
}
unsigned Map(WordReader& Words, ParseOutcome&, const std::string&)
{
  return ParseMapOption(Words);
}
unsigned Banked(WordReader& Words, ParseOutcome&, const std::string&)
{
  return ParseBankedOption(Words);
}
unsigned Hex(WordReader& Words, ParseOutcome&, const std::string& Option)
{
  return ParseHexOption(Option, Words);
}
unsigned Window(WordReader& Words, ParseOutcome&, const std::string&)
{
  return ParseWindowOption(Words);
}
unsigned Sum(WordReader& Words, ParseOutcome&, const std::string&)
{
  return ParseSumOption(Words);
}

// Every option: its words (in lower case; any case matches),
// its usage line (none for the help words), and what reads its words.
struct OptionRow {
  std::initializer_list<const char*> Words;
  const char* Usage;
  unsigned (*Read)(WordReader& Words, ParseOutcome& Outcome, const std::string& Option);
};

const OptionRow OptionTable[] = {
    {{"-s2"}, "Output only S2 records", ParseS2},
    {{"-b"}, "<NumPages> <PPBase> [<SRecBlkSize>]", Banked},
    {{"-ob"}, "Output banked S-Records", SetFlag<&Settings::OutputBanked>},
    {{"-o"}, "<Path/OutputFileName>", Named},
    {{"-vexa"}, "Convert input to 64 byte S-Records", Preset},
    {{"-mirto"}, "Convert input to 64 byte S-Records", Preset},
    {{"-pellan"}, "Convert input to 8 byte boundary S-Records", Preset},
    {{"-m"}, "<MapStartAddr> <MapEndAddr> <SRecBlkSize>", Map},
    {{"-es"}, "<FlashErasedStateByte>", Hex},
    {{"-f"}, "<FillByte>", Hex},
    {{"-rf"}, "Fill Memory Map With Random Data", SetFlag<&Settings::RandomFillOpt>},
    {{"-of"}, "<Offset>  Add offset to each S-Record Load Address", Hex},
    {{"-lp"}, "Convert linear $4000 - $ffff to paged S-Records", SetFlag<&Settings::LinearPaged>},
    {{"-crc"}, "Calculate a 32-bit CRC over the memory range", SetFlag<&Settings::CalcCRC32Opt>},
    {{"-cl"}, "<Path/LinearFileName> Compare Linear SRec File to Input File", CompareLinearFile},
    {{"-cb"}, "<Path/BankedFileName> Compare Banked SRec File to Input File", CompareBankedFile},
    {{"-lfp"}, "<PageNum>  Page of the fixed window $4000 - $7fff", Hex},
    {{"-strict"}, "Refuse malformed S-Records and bad checksums", SetFlag<&Settings::StrictOpt>},
    {{"-add"}, "<Path/FileName>  Load another S-Record file into the same image", Named},
    {{"-crop"}, "Leave out data outside the memory map", SetFlag<&Settings::CropOpt>},
    {{"-win"}, "<Start> <End> <PageNum>  Page of processor addresses Start - End", Window},
    {{"-oo"}, "<Offset>  Add offset to each written S-Record address", Hex},
    {{"-info"}, "Show where the data lies in the map", SetFlag<&Settings::InfoOpt>},
    {{"-sum"}, "<Method> <Start> <End> <At>  Write a CRC or sum of Start - End at At", Sum},
    {{"-ihex"}, "Write Intel HEX records", ParseFormat},
    {{"-bin"}, "Write the memory map as a binary file", ParseFormat},
    {{"-exclude"}, "<Start> <End>  Leave out Start - End", ParseExclude},
    {{"-header"}, "<Text>  Begin with an S0 record of Text", ParseHeader},
    {{"-start"}, "<Address>  End with a start address of Address", ParseStart},
    {{"-q"}, "Print no banner or progress lines", SetFlag<&Settings::QuietOpt>},
    {{"-version", "--version"}, "Print the version and stop", Show<ParseOutcome::ShowVersion>},
    {{"-h", "-?", "-help", "--help"}, nullptr, Show<ParseOutcome::ShowUsage>},
};

unsigned ParseOption(const std::string& Option, WordReader& Words, ParseOutcome& Outcome)
{
  for (const OptionRow& Row : OptionTable)
    for (const char* Word : Row.Words)
      if (Option == Word)
        return Row.Read(Words, Outcome, Option);
  return ErrUnknownOption;
}

}  // namespace

std::string UsageText()
{
  std::string Text = "Usage: Tovamar [options] Path/FileName\nOptions:\n";
  for (const OptionRow& Row : OptionTable)
    if (Row.Usage != nullptr)
      ((Text += "        ") += *Row.Words.begin()) += std::string("  ") + Row.Usage + "\n";
  return Text + "\n";
}

std::vector<std::string> OptionWords()
{
  std::vector<std::string> Words;
  for (const OptionRow& Row : OptionTable)
    for (const char* Word : Row.Words)
      Words.emplace_back(Word);
  return Words;
}

bool ReadNumberWord(const char* Word, int Base, std::uint32_t& Value, bool* Beyond32)
{
  const char* P = Word;
  while (IsSpace(*P))
    ++P;
  bool Negative = false;
  if (*P == '+' || *P == '-') {
    Negative = *P == '-';
    ++P;
  }
  if (Base == 16 && P[0] == '0' && (P[1] == 'x' || P[1] == 'X') && DigitValue(P[2]) < 16)
    P += 2;
  const char* Digits = P;
  std::uint64_t Magnitude = 0;
  bool Overflow = false;
  for (; DigitValue(*P) < Base; ++P) {
    Magnitude = Magnitude * static_cast<unsigned>(Base) + static_cast<unsigned>(DigitValue(*P));
    if (Magnitude > 0xFFFFFFFFu) {
      Overflow = true;
      Magnitude = 0xFFFFFFFFu;
    }
  }
  // No digits, the empty word included (a script's unset variable): no number.
  if (P == Digits)
    return false;
  if (*P != '\0')
    return false;
  if (Beyond32 != nullptr)
    *Beyond32 = Overflow;
  if (Overflow)
    Value = 0xFFFFFFFFu;
  else
    Value = Negative ? static_cast<std::uint32_t>(0u - static_cast<std::uint32_t>(Magnitude))
                     : static_cast<std::uint32_t>(Magnitude);
  return true;
}

unsigned ParseCommandLine(int argc, const char* const argv[], Settings& Run, ParsedCommandLine& Parsed)
{
  Parsed = ParsedCommandLine{};
  ParseOutcome& Outcome = Parsed.Outcome;
  WordReader Words(argc, argv, Run, Parsed.Warnings);
  while (const char* Word = Words.Take()) {
    // The help word of Windows programs, on every system.
    if (std::string_view(Word) == "/?") {
      Outcome = ParseOutcome::ShowUsage;
      return ErrNone;
    }
    // A lone "-" names standard input.
    if (Word[0] != '-' || Word[1] == '\0') {
      if (Run.InFileNameP != nullptr) {
        NoteReason("%s: a second input file (the first is %s)", Word, Run.InFileNameP);
        return ErrBadOption;
      }
      Run.InFileNameP = Word;
      continue;
    }
    // Option words match whatever their letter case; their arguments keep theirs.
    std::string Option = Word;
    for (char& C : Option)
      if (C >= 'A' && C <= 'Z')
        C = static_cast<char>(C - 'A' + 'a');
    const int After = Words.Place();
    Words.StartOption();
    if (unsigned Error = ParseOption(Option, Words, Outcome)) {
      if (Error == ErrUnknownOption) {
        Parsed.UnknownWord = Word;
        NoteReason("%s: no such option", Word);
      } else if (Words.Last() == nullptr) {
        NoteReason("%s: a word is missing after it", Word);
      } else {
        NoteReason("%s%s: %s", Word, Words.TakenSince(After).c_str(), MessageOf(Error).c_str());
      }
      return Error;
    }
    if (Outcome != ParseOutcome::Run)
      return ErrNone;
  }
  return ErrNone;
}
