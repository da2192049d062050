#include "ImageConversion.h"

#include "Errors.h"
#include "Globals.h"
#include "OutputBuffer.h"

unsigned ConvertImageFile(const ConversionSteps& Steps)
{
  // Refused before anything is opened: the page field holds 8 bits.
  if (BankedMapTooHigh())
    return ErrBankedAbove3FFFFF;
  if (InFileNameP == nullptr)
    return ErrNoInputFile;
  SRecInFile = std::fopen(InFileNameP, "rb");
  if (SRecInFile == nullptr)
    return ErrOpenInput;
  FlashImage Image;
  if (unsigned Error = AllocImage(Image))
    return Error;
  if (Steps.OffsetByMapStart)
    LoadOffset += MapStartAddr;
  if (unsigned Error = LoadImage(Image, SRecInFile, Steps.Reader, Steps.Echo))
    return Error;
  // Opened only now, so that a file that fails to load leaves it untouched.
  SRecOutFile = std::fopen(OutputFileName.c_str(), "wb");
  if (SRecOutFile == nullptr)
    return ErrOpenOutput;
  if (unsigned Error = EmitImage(Image, Steps.Hook))
    return Error;
  return CloseOutputFile();
}
