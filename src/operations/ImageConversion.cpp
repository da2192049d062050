#include "operations/ImageConversion.h"

#include "Errors.h"
#include "files/InputFiles.h"
#include "files/OutputFile.h"
#include "platform/Workers.h"

unsigned ConvertImageFile(const Settings& Run, const ConversionSteps& Steps)
{
  // -lp: input addresses become offsets into the map.
  WorkRules Rules = WorkRulesOf(Run, Steps.Echo, Steps.Hook, Steps.OffsetByMapStart ? Run.MapStartAddr : 0);
  // Refused before anything is opened: what the output cannot carry.
  if (unsigned Error = CheckOutputStart(Run, Rules))
    return Error;
  InputFiles Inputs;
  if (unsigned Error = Inputs.Open(Run.InFileNameP, Run.AddFileNames))
    return Error;
  ImageStore Image;
  const WorkersEndFirst Workers;
  ImageLoad Loaded;
  if (unsigned Error = LoadInputWithSums(Image, Rules, Inputs, Loaded))
    return Error;
  if (unsigned Error = CheckBankedPageZero(Image, Rules.PageZero))
    return Error;
  std::vector<std::size_t> LeftOut;
  if (unsigned Error = PlanMove(Image, Rules.Emit, LeftOut))
    return Error;
  // Opened only now, so that a file that fails to load leaves it untouched.
  OutputFile Output;
  if (unsigned Error = Output.Open(Run.OutputFileName))
    return Error;
  Rules.Emit.LeftOut = &LeftOut;
  if (unsigned Error = WriteToOutput(Image, Rules.Emit, Output))
    return Error;
  return Output.Commit(&Inputs);
}
