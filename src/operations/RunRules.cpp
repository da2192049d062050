#include "operations/RunRules.h"

#include "Errors.h"
#include "files/Streams.h"
#include "image/ImageInfo.h"
#include "output/RecordWriters.h"
#include "platform/Workers.h"

Addressing InputAddressing(const Settings& Run)
{
  return Run.InputBanked ? Addressing::Banked : Addressing::Linear;
}

MapRules MapRulesOf(const Settings& Run)
{
  return MapRules{Run.MapStartAddr, Run.MapEndAddr, Run.MapSize, Run.MapFillByte,
                  Run.InputBanked != 0 && Run.NumBanks == 0};
}

BankRules BankRulesOf(const Settings& Run)
{
  return BankRules{Run.PPAGEBase, Run.NumBanks, ProcessorPages(Run.PPAGEBase, Run.NumBanks, Run.PageWindows)};
}

LoadRules LoadRulesOf(const Settings& Run, Addressing How, bool Echo)
{
  LoadRules Rules{How == Addressing::Banked,
                  BankRulesOf(Run),
                  Run.LoadOffset,
                  Run.MapStartAddr,
                  Run.MapEndAddr,
                  Run.StrictOpt != 0,
                  Echo,
                  ConsoleOut};
  Rules.Crop = Run.CropOpt != 0;
  Rules.Excludes = &Run.Excludes;
  return Rules;
}

InfoRules InfoRulesOf(const Settings& Run)
{
  return InfoRules{Run.MapStartAddr, Run.MapEndAddr, Run.InputBanked != 0, BankRulesOf(Run), 0};
}

SumRules SumRulesOf(const Settings& Run)
{
  return SumRules{&Run.SumOptions, Run.MapStartAddr, Run.MapEndAddr, Run.QuietOpt != 0, ConsoleOut, &Run.Excludes};
}

PageZeroRules PageZeroRulesOf(const Settings& Run)
{
  return PageZeroRules{Run.OutputBanked != 0, Run.MapStartAddr, Run.MapEndAddr,   Run.SRecBlockSize,
                       Run.ErasedState,       &Run.PageWindows, BankRulesOf(Run), &Run.Excludes};
}

EmitRules EmitRulesOf(const Settings& Run, AddrHook Hook)
{
  EmitRules Rules{Run.MapStartAddr, Run.MapEndAddr, Run.SRecBlockSize, Run.ErasedState, Run.OutputBanked != 0,
                  Run.ForceS2 != 0, Hook,           Run.OutputOffset};
  Rules.Format = static_cast<OutputFormat>(Run.OutputFormatOpt);
  Rules.Header = &Run.HeaderText;
  Rules.Excludes = &Run.Excludes;
  Rules.Start = Run.StartOpt != 0;
  Rules.StartAddress = Run.StartAddress;
  // A binary has no addresses to move.
  if (Rules.Format == OutputFormat::Binary) {
    Rules.Hook = nullptr;
    Rules.OutputOffset = 0;
  }
  return Rules;
}

WorkRules WorkRulesOf(const Settings& Run, bool Echo, AddrHook Hook, std::uint32_t MoreOffset)
{
  WorkRules Rules{MapRulesOf(Run),      LoadRulesOf(Run, InputAddressing(Run), Echo),
                  InfoRulesOf(Run),     SumRulesOf(Run),
                  PageZeroRulesOf(Run), EmitRulesOf(Run, Hook),
                  Run.InfoOpt != 0,     Run.InFileNameP,
                  &Run.AddFileNames};
  Rules.Input.LoadOffset += MoreOffset;
  return Rules;
}

unsigned CheckOutputStart(const Settings& Run, const WorkRules& Rules)
{
  if (unsigned Error = CheckOutputAddresses(Run))
    return Error;
  if (unsigned Error = CheckSumRanges(Rules.Sums))
    return Error;
  if (unsigned Error = CheckOutputFormat(Run))
    return Error;
  return CheckExcludeRanges(Run.Excludes, Run.MapStartAddr, Run.MapEndAddr);
}

unsigned LoadInputImage(ImageStore& Image, const WorkRules& Rules, const InputFiles& Inputs, ImageLoad& Loaded,
                        bool ShowLayout)
{
  if (unsigned Error = AllocImage(Image, Rules.Map))
    return Error;
  // The layout comes first, so that a load refused for its pages still shows it.
  if (ShowLayout && Rules.ShowInfo)
    if (unsigned Error = TellConsole(ConsoleOut, ImageLayoutText(Rules.Info, Image.Size())))
      return Error;
  ImageFiles& Files = Loaded.Files;
  LoadRules Input = Rules.Input;
  Input.Name = Rules.InputName;
  if (unsigned Error = LoadImage(Image, Inputs.SRecInFile, Input, Files))
    return Error;
  for (std::size_t I = 0; I < Inputs.AddInFiles.size(); ++I) {
    Input.Name = (*Rules.AddNames)[I];
    if (unsigned Error = LoadImage(Image, Inputs.AddInFiles[I], Input, Files))
      return Error;
  }
  Loaded.PlacedRecords = Files.PlacedRecords;
  return ErrNone;
}

unsigned LoadInputWithSums(ImageStore& Image, const WorkRules& Rules, const InputFiles& Inputs, ImageLoad& Loaded)
{
  if (unsigned Error = LoadInputImage(Image, Rules, Inputs, Loaded, true))
    return Error;
  if (Rules.ShowInfo) {
    InfoRules Info = Rules.Info;
    Info.PlacedRecords = Loaded.PlacedRecords;
    if (unsigned Error = TellConsole(ConsoleOut, ImageBlocksText(Image, Info)))
      return Error;
  }
  // -info shows the image as the files left it; the values come after.
  if (unsigned Error = CheckSumPlaces(Image, Loaded.Files, Rules.Sums))
    return Error;
  if (unsigned Error = PlaceSums(Image, Rules.Sums))
    return Error;
  // The ranges are left out last: the values worked over them were refused.
  ExcludeFromImage(Image, Rules.Map.MapStart, *Rules.Emit.Excludes);
  return ErrNone;
}

unsigned LoadFileImage(ImageStore& Image, const MapRules& Map, std::FILE* Stream, const LoadRules& Rules)
{
  if (unsigned Error = AllocImage(Image, Map))
    return Error;
  ImageFiles Files;
  return LoadImage(Image, Stream, Rules, Files);
}

unsigned WriteToOutput(const ImageStore& Image, const EmitRules& Rules, const OutputFile& Output)
{
  return EmitImage(Image, Rules, Output.SRecOutFile, Output.WriteName().c_str(), WorkerCount(),
                   Output.InPlaceDescriptor());
}
