#include "operations/ImageConversion.h"

#include "Errors.h"
#include "Globals.h"
#include "files/InputFiles.h"
#include "files/OutputFile.h"
#include "platform/Workers.h"

unsigned ConvertImageFile(const ConversionSteps& Steps)
{
  // Refused before anything is opened: what the output cannot carry.
  if (unsigned Error = CheckOutputStart())
    return Error;
  if (unsigned Error = OpenImageFiles(InFileNameP, AddFileNames))
    return Error;
  ImageStore Image;
  const WorkersEndFirst Workers;
  ImageLoad Loaded;
  // -lp: input addresses become offsets into the map.
  if (unsigned Error = LoadInputWithSums(Image, Steps.Echo, Loaded, Steps.OffsetByMapStart ? MapStartAddr : 0))
    return Error;
  if (unsigned Error = CheckBankedPageZero(Image))
    return Error;
  std::vector<std::size_t> LeftOut;
  if (unsigned Error = PlanMove(Image, Steps.Hook, LeftOut))
    return Error;
  // Opened only now, so that a file that fails to load leaves it untouched.
  if (unsigned Error = OpenOutputFile(OutputFileName))
    return Error;
  if (unsigned Error = EmitImage(Image, Steps.Hook, &LeftOut))
    return Error;
  return CommitOutputFile();
}
