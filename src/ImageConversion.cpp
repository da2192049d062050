#include "ImageConversion.h"

#include "Errors.h"
#include "Globals.h"
#include "InputFiles.h"
#include "OutputFile.h"

unsigned ConvertImageFile(const ConversionSteps& Steps)
{
  // Refused before anything is opened: addresses the records cannot carry.
  if (unsigned Error = CheckOutputAddresses())
    return Error;
  if (unsigned Error = OpenInputFile(InFileNameP, SRecInFile))
    return Error;
  if (unsigned Error = OpenAddFiles())
    return Error;
  // -lp: input addresses become offsets into the map.
  if (Steps.OffsetByMapStart)
    LoadOffset += MapStartAddr;
  FlashImage Image;
  std::uint64_t PlacedRecords = 0;
  if (unsigned Error = LoadNewImage(Image, SRecInFile, InFileNameP, Steps.Banked, Steps.Echo, true, &PlacedRecords))
    return Error;
  TellImageInfo(Image, PlacedRecords);
  // Opened only now, so that a file that fails to load leaves it untouched.
  if (unsigned Error = OpenOutputFile())
    return Error;
  if (unsigned Error = EmitImage(Image, Steps.Hook))
    return Error;
  return CommitOutputFile();
}
