#include "FlashImage.h"

#include <algorithm>

#include "Errors.h"
#include "Globals.h"
#include "codec/TokenScanner.h"
#include "files/OutputFile.h"
#include "image/FileLoad.h"
#include "image/ImageInfo.h"
#include "image/ImageSums.h"
#include "image/ParallelLoad.h"
#include "messages/Diagnostics.h"
#include "messages/HexText.h"
#include "pages/PageLayout.h"
#include "pages/PageText.h"
#include "platform/InputText.h"
#include "platform/Workers.h"

unsigned AllocImage(ImageStore& Image, bool Fill)
{
  if (Image.Create(MapSize, MapFillByte, !Fill))
    return ErrNone;
  if (MapSize != 0)
    NoteReason("no memory for an image of %llu bytes", static_cast<unsigned long long>(MapSize));
  else if (InputBanked && NumBanks == 0)
    NoteReason("the map of 0 pages holds no bytes");
  else
    // The size wrapped: the map is all of the 32-bit address space.
    NoteReason("the map %s-%s holds 4 GiB, one byte more than a map can: the largest end address for the start %s "
               "is %s",
               HexValue(MapStartAddr).c_str(), HexValue(MapEndAddr).c_str(), HexValue(MapStartAddr).c_str(),
               HexValue(MapStartAddr + 0xFFFFFFFEu).c_str());
  return ErrOutOfMemory;
}

Addressing InputAddressing()
{
  return InputBanked ? Addressing::Banked : Addressing::Linear;
}

BankRules BankRulesFromSettings()
{
  return BankRules{PPAGEBase, NumBanks, ProcessorPages(PPAGEBase, NumBanks, PageWindows)};
}

unsigned ConvertBankedSRec(SRecDataRec& SRecData, std::string_view SRec)
{
  return ReadBankedSRec(BankRulesFromSettings(), SRecData, SRec);
}

LoadRules LoadRulesFromSettings(Addressing How, bool Echo)
{
  LoadRules Rules{How == Addressing::Banked,
                  BankRulesFromSettings(),
                  LoadOffset,
                  MapStartAddr,
                  MapEndAddr,
                  StrictOpt != 0,
                  Echo,
                  ConsoleOut};
  Rules.Crop = CropOpt != 0;
  return Rules;
}

// A token longer than the scanner holds reaches the readers cut to its head:
// the head must hold all that a reader decodes, and be longer than any
// record -strict passes, so that a cut token is refused for its length.
static_assert(TokenScanner::HeldChars >= MaxDecodedChars);
static_assert(TokenScanner::HeldChars > MaxStrictRecordChars);

namespace {

unsigned LoadWithRules(ImageStore& Image, std::FILE* Stream, const LoadRules& Rules, ImageFiles& Files)
{
  const char* Name = Rules.Name;
  if (Files.Count() != 0 && !Image.NextFile()) {
    NoteReason("%s: no memory to check it against the files before it", ShownName(Name));
    return ErrOutOfMemory;
  }
  FileReport Report;
  unsigned Error = ErrNone;
  // A large file is loaded in pieces, one a thread (on one thread, one
  // piece): a first reading that counts no lines and keeps no notes, read
  // again token by token only when it has something to tell.
  const unsigned Threads = WorkerCount();
  TextSource File;
  if (File.OpenFile(Stream, ParallelLoadBytes)) {
    Error = LoadSource(Image, File, Rules, Threads, Report, Files);
  } else {
    TokenScanner Scanner(Stream);
    Error = LoadTokens(Image, Scanner, Rules, Report, Files);
  }
  if (Error != ErrNone)
    return Error;
  Files.PlacedRecords += Report.PlacedRecords;
  return FinishFile(Rules, Report);
}

}  // namespace

unsigned LoadImage(ImageStore& Image, std::FILE* Stream, Addressing How, bool Echo, const char* Name, ImageFiles& Files,
                   std::uint32_t MoreOffset)
{
  LoadRules Rules = LoadRulesFromSettings(How, Echo);
  Rules.Name = Name;
  Rules.LoadOffset += MoreOffset;
  return LoadWithRules(Image, Stream, Rules, Files);
}

unsigned LoadImage(ImageStore& Image, std::FILE* Stream, Addressing How, bool Echo)
{
  ImageFiles Files;
  return LoadImage(Image, Stream, How, Echo, "", Files);
}

unsigned LoadNewImage(ImageStore& Image, std::FILE* Stream, const char* Name, Addressing How, bool Echo,
                      std::uint32_t OffsetLess)
{
  if (unsigned Error = AllocImage(Image))
    return Error;
  LoadRules Rules = LoadRulesFromSettings(How, Echo);
  Rules.Name = Name;
  Rules.LoadOffset -= OffsetLess;
  ImageFiles Files;
  return LoadWithRules(Image, Stream, Rules, Files);
}

namespace {

InfoRules InfoRulesFromSettings(std::uint64_t PlacedRecords)
{
  return InfoRules{MapStartAddr, MapEndAddr, InputBanked != 0, BankRulesFromSettings(), PlacedRecords};
}

// 0, or ErrWriteOutput when the console cannot take the lines.
unsigned TellInfo(const std::string& Text)
{
  std::fflush(ConsoleOut);
  ClearSystemError();
  if (std::fwrite(Text.data(), 1, Text.size(), ConsoleOut) == Text.size() && std::fflush(ConsoleOut) == 0 &&
      !std::ferror(ConsoleOut))
    return ErrNone;
  NoteSystemReason(ConsoleOut == stdout ? "standard output" : "standard error", "cannot be written");
  return ErrWriteOutput;
}

}  // namespace

unsigned LoadInputImage(ImageStore& Image, bool Echo, ImageLoad& Loaded, bool ShowLayout, std::uint32_t MoreOffset)
{
  if (unsigned Error = AllocImage(Image))
    return Error;
  // The layout comes first, so that a load refused for its pages still shows it.
  if (ShowLayout && InfoOpt)
    if (unsigned Error = TellInfo(ImageLayoutText(InfoRulesFromSettings(0), Image.Size())))
      return Error;
  ImageFiles& Files = Loaded.Files;
  if (unsigned Error = LoadImage(Image, SRecInFile, InputAddressing(), Echo, InFileNameP, Files, MoreOffset))
    return Error;
  for (std::size_t I = 0; I < AddInFiles.size(); ++I)
    if (unsigned Error = LoadImage(Image, AddInFiles[I], InputAddressing(), Echo, AddFileNames[I], Files, MoreOffset))
      return Error;
  Loaded.PlacedRecords = Files.PlacedRecords;
  return ErrNone;
}

unsigned TellImageInfo(const ImageStore& Image, const ImageLoad& Loaded)
{
  return InfoOpt ? TellInfo(ImageBlocksText(Image, InfoRulesFromSettings(Loaded.PlacedRecords))) : ErrNone;
}

namespace {

// "-sum CRC32 $0-$FFFB at $FFFC": a -sum as the reasons name it.
std::string SumText(const SumOption& Sum)
{
  return "-sum " + Sum.Shown + " " + HexValue(Sum.Start) + "-" + HexValue(Sum.End) + " at " + HexValue(Sum.At);
}

// The image address one past a -sum's value, beyond 32 bits where it runs past.
std::uint64_t ValueEnd(const SumOption& Sum)
{
  return std::uint64_t{Sum.At} + ValueBytes(Sum.Method);
}

bool Overlap(std::uint64_t FirstA, std::uint64_t EndA, std::uint64_t FirstB, std::uint64_t EndB)
{
  return FirstA < EndB && FirstB < EndA;
}

}  // namespace

unsigned CheckSumRanges()
{
  const std::string Map = HexValue(MapStartAddr) + "-" + HexValue(MapEndAddr);
  for (std::size_t I = 0; I < SumOptions.size(); ++I) {
    const SumOption& Sum = SumOptions[I];
    if (Sum.Start < MapStartAddr || Sum.End > MapEndAddr || Sum.At < MapStartAddr || ValueEnd(Sum) - 1 > MapEndAddr) {
      NoteReason("%s: the range and the %u bytes of the value must lie in the map %s", SumText(Sum).c_str(),
                 ValueBytes(Sum.Method), Map.c_str());
      return ErrSumOutsideMap;
    }
    if (Overlap(Sum.At, ValueEnd(Sum), Sum.Start, std::uint64_t{Sum.End} + 1)) {
      NoteReason("%s: the value would lie in its own range", SumText(Sum).c_str());
      return ErrSumOverlap;
    }
    for (std::size_t J = 0; J < I; ++J)
      if (Overlap(Sum.At, ValueEnd(Sum), SumOptions[J].At, ValueEnd(SumOptions[J]))) {
        NoteReason("%s: the value would lie on the value of %s", SumText(Sum).c_str(), SumText(SumOptions[J]).c_str());
        return ErrSumOverlap;
      }
  }
  return ErrNone;
}

unsigned CheckSumPlaces(const ImageStore& Image, ImageFiles& Files)
{
  for (const SumOption& Sum : SumOptions)
    for (std::uint32_t Address = Sum.At; Address < ValueEnd(Sum); ++Address) {
      const std::size_t Offset = Address - MapStartAddr;
      const std::uint8_t Byte = Image.At(Offset);
      if (Byte == 0x00 || Byte == 0xFF || !Image.AnyWritten(Offset, 1))
        continue;
      const char* Name = "";
      const unsigned long long Line = WriterOf(Files, Image.Size(), static_cast<std::uint32_t>(Offset), Name);
      NoteReason("%s:%llu: writes $%02X at %s, where %s places its value", ShownName(Name), Line, unsigned{Byte},
                 HexValue(Address).c_str(), SumText(Sum).c_str());
      return ErrSumPlaceHoldsData;
    }
  return ErrNone;
}

unsigned PlaceSums(ImageStore& Image)
{
  for (const SumOption& Sum : SumOptions) {
    const std::uint32_t Value = ImageSum(Image, Sum.Method, Sum.Start - MapStartAddr, Sum.End - MapStartAddr);
    const unsigned Bytes = ValueBytes(Sum.Method);
    std::uint8_t Placed[4];
    for (unsigned I = 0; I < Bytes; ++I) {
      const unsigned Shift = 8 * (Sum.LittleEndian ? I : Bytes - 1 - I);
      Placed[I] = static_cast<std::uint8_t>(Value >> Shift);
    }
    if (!Image.Write(Sum.At - MapStartAddr, Placed, Bytes)) {
      NoteReason("no memory for the image at %s", HexValue(Sum.At).c_str());
      return ErrOutOfMemory;
    }
    if (QuietOpt)
      continue;
    char Line[160];
    std::snprintf(Line, sizeof Line, "%s of %s-%s at %s: 0x%0*X\n", Sum.Shown.c_str(), HexValue(Sum.Start).c_str(),
                  HexValue(Sum.End).c_str(), HexValue(Sum.At).c_str(), static_cast<int>(2 * Bytes),
                  static_cast<unsigned>(Value));
    if (unsigned Error = TellInfo(Line))
      return Error;
  }
  return ErrNone;
}

namespace {

// The -win range (the latest) that holds processor address A.
const PageWindow* WindowOf(std::uint32_t A)
{
  const PageWindow* Found = nullptr;
  for (const PageWindow& Window : PageWindows)
    if (A >= Window.Start && A <= Window.End)
      Found = &Window;
  return Found;
}

bool BlockErased(const ImageStore& Image, std::size_t Offset, std::size_t Bytes)
{
  std::uint8_t Scratch[ImageStore::ViewScratchBytes];
  const std::uint8_t* Block = Image.View(Offset, Bytes, Scratch);
  for (std::size_t I = 0; I < Bytes; ++I)
    if (Block[I] != ErasedState)
      return false;
  return true;
}

}  // namespace

unsigned CheckBankedPageZero(const ImageStore& Image)
{
  if (!OutputBanked || MapStartAddr > PageOffsetMask || PageWindows.empty())
    return ErrNone;
  const ProcessorPages Pages(PPAGEBase, NumBanks, PageWindows);
  const std::uint32_t Last = std::min(MapEndAddr, PageOffsetMask);
  for (std::uint32_t At = MapStartAddr; At <= Last; At += SRecBlockSize) {
    // A record of page $00 is read back by the page its first address has.
    const std::uint32_t Window = WindowAddrOf(At);
    const PageRun& Run = Pages.RunOf(Window);
    const std::size_t Offset = At - MapStartAddr;
    if (!Run.Placed || Run.Page == 0 ||
        BlockErased(Image, Offset, std::min<std::size_t>(SRecBlockSize, Image.Size() - Offset)))
      continue;
    const PageWindow* Range = WindowOf(Window);
    NoteReason("-ob: the block at %s is written as %s, which -win %04X %04X %X reads back on page %s",
               HexValue(At).c_str(), PagedAddressText(At).c_str(), static_cast<unsigned>(Range->Start),
               static_cast<unsigned>(Range->End), static_cast<unsigned>(Range->Page), PageNumberText(Run.Page).c_str());
    return ErrPageZeroUnderWin;
  }
  return ErrNone;
}

EmitRules EmitRulesFromSettings(AddrHook Hook)
{
  EmitRules Rules{MapStartAddr,      MapEndAddr,   SRecBlockSize, ErasedState,
                  OutputBanked != 0, ForceS2 != 0, Hook,          OutputOffset};
  Rules.Format = static_cast<OutputFormat>(OutputFormatOpt);
  // A binary has no addresses to move.
  if (Rules.Format == OutputFormat::Binary) {
    Rules.Hook = nullptr;
    Rules.OutputOffset = 0;
  }
  return Rules;
}

unsigned PlanMove(const ImageStore& Image, AddrHook Hook, std::vector<std::size_t>& LeftOut)
{
  MoveClash Clash{};
  if (PlanHookedMove(Image, EmitRulesFromSettings(Hook), LeftOut, Clash))
    return ErrNone;
  NoteReason("-lp: the block at %s would be written over the block at %s, and records wrote both",
             HexValue(std::uint64_t{MapStartAddr} + Clash.Moved).c_str(),
             HexValue(std::uint64_t{MapStartAddr} + Clash.Onto).c_str());
  return ErrLpOverlap;
}

unsigned EmitImage(const ImageStore& Image, AddrHook Hook, const std::vector<std::size_t>* LeftOut)
{
  return EmitImage(Image, Hook, WorkerCount(), LeftOut);
}

unsigned EmitImage(const ImageStore& Image, AddrHook Hook, unsigned Threads, const std::vector<std::size_t>* LeftOut)
{
  EmitRules Rules = EmitRulesFromSettings(Hook);
  Rules.LeftOut = LeftOut;
  const WriteResult Result = WriteImage(Image, Rules, SRecOutFile, Threads);
  if (Result.Error == ErrWriteOutput)
    NoteFileReason(OutputWriteName().c_str(), Result.SystemError, "cannot be written");
  else if (Result.Error == ErrOutOfMemory)
    NoteReason("no memory for the output");
  return Result.Error;
}
