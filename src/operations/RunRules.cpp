#include "operations/RunRules.h"

#include "Errors.h"
#include "Globals.h"
#include "files/OutputFile.h"
#include "image/ImageInfo.h"
#include "output/RecordWriters.h"
#include "platform/Workers.h"

Addressing InputAddressing()
{
  return InputBanked ? Addressing::Banked : Addressing::Linear;
}

MapRules MapRulesFromSettings()
{
  return MapRules{MapStartAddr, MapEndAddr, MapSize, MapFillByte, InputBanked != 0 && NumBanks == 0};
}

BankRules BankRulesFromSettings()
{
  return BankRules{PPAGEBase, NumBanks, ProcessorPages(PPAGEBase, NumBanks, PageWindows)};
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

InfoRules InfoRulesFromSettings(std::uint64_t PlacedRecords)
{
  return InfoRules{MapStartAddr, MapEndAddr, InputBanked != 0, BankRulesFromSettings(), PlacedRecords};
}

SumRules SumRulesFromSettings()
{
  return SumRules{&SumOptions, MapStartAddr, MapEndAddr, QuietOpt != 0, ConsoleOut};
}

PageZeroRules PageZeroRulesFromSettings()
{
  return PageZeroRules{OutputBanked != 0, MapStartAddr,           MapEndAddr, SRecBlockSize, ErasedState,
                       &PageWindows,      BankRulesFromSettings()};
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

unsigned ConvertBankedSRec(SRecDataRec& SRecData, std::string_view SRec)
{
  return ReadBankedSRec(BankRulesFromSettings(), SRecData, SRec);
}

unsigned AllocImage(ImageStore& Image, bool Fill)
{
  return AllocImage(Image, MapRulesFromSettings(), Fill);
}

unsigned LoadImage(ImageStore& Image, std::FILE* Stream, Addressing How, bool Echo, const char* Name, ImageFiles& Files,
                   std::uint32_t MoreOffset)
{
  LoadRules Rules = LoadRulesFromSettings(How, Echo);
  Rules.Name = Name;
  Rules.LoadOffset += MoreOffset;
  return LoadImage(Image, Stream, Rules, Files);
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
  return LoadImage(Image, Stream, Rules, Files);
}

unsigned LoadInputImage(ImageStore& Image, bool Echo, ImageLoad& Loaded, bool ShowLayout, std::uint32_t MoreOffset)
{
  if (unsigned Error = AllocImage(Image))
    return Error;
  // The layout comes first, so that a load refused for its pages still shows it.
  if (ShowLayout && InfoOpt)
    if (unsigned Error = TellConsole(ConsoleOut, ImageLayoutText(InfoRulesFromSettings(0), Image.Size())))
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
  return InfoOpt ? TellConsole(ConsoleOut, ImageBlocksText(Image, InfoRulesFromSettings(Loaded.PlacedRecords)))
                 : ErrNone;
}

unsigned CheckOutputStart()
{
  if (unsigned Error = CheckOutputAddresses())
    return Error;
  if (unsigned Error = CheckSumRanges())
    return Error;
  return CheckOutputFormat();
}

unsigned LoadInputWithSums(ImageStore& Image, bool Echo, ImageLoad& Loaded, std::uint32_t MoreOffset)
{
  if (unsigned Error = LoadInputImage(Image, Echo, Loaded, true, MoreOffset))
    return Error;
  if (unsigned Error = TellImageInfo(Image, Loaded))
    return Error;
  // -info shows the image as the files left it; the values come after.
  if (unsigned Error = CheckSumPlaces(Image, Loaded.Files))
    return Error;
  return PlaceSums(Image);
}

unsigned CheckSumRanges()
{
  return CheckSumRanges(SumRulesFromSettings());
}

unsigned CheckSumPlaces(const ImageStore& Image, ImageFiles& Files)
{
  return CheckSumPlaces(Image, Files, SumRulesFromSettings());
}

unsigned PlaceSums(ImageStore& Image)
{
  return PlaceSums(Image, SumRulesFromSettings());
}

unsigned CheckBankedPageZero(const ImageStore& Image)
{
  return CheckBankedPageZero(Image, PageZeroRulesFromSettings());
}

unsigned PlanMove(const ImageStore& Image, AddrHook Hook, std::vector<std::size_t>& LeftOut)
{
  return PlanMove(Image, EmitRulesFromSettings(Hook), LeftOut);
}

unsigned EmitImage(const ImageStore& Image, AddrHook Hook, const std::vector<std::size_t>* LeftOut)
{
  return EmitImage(Image, Hook, WorkerCount(), LeftOut);
}

unsigned EmitImage(const ImageStore& Image, AddrHook Hook, unsigned Threads, const std::vector<std::size_t>* LeftOut)
{
  EmitRules Rules = EmitRulesFromSettings(Hook);
  Rules.LeftOut = LeftOut;
  return EmitImage(Image, Rules, SRecOutFile, OutputWriteName().c_str(), Threads, OutputInPlaceDescriptor());
}
