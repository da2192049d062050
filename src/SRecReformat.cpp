#include "SRecReformat.h"

#include "Globals.h"
#include "ImageConversion.h"

std::uint32_t LinearPagedRemap(std::uint32_t A)
{
  const std::uint32_t S = MapStartAddr;
  if (A >= S + 0x4000u && A <= S + 0x7FFFu)
    return MapEndAddr + 1u - 0x8000u + (A - S - 0x4000u);
  if (A >= S + 0x8000u && A <= S + 0xBFFFu)
    return A - 0x8000u;
  if (A >= S + 0xC000u && A <= S + 0xFFFFu)
    return MapEndAddr + 1u - 0x4000u + (A - S - 0xC000u);
  return A;
}

unsigned SRecReformat()
{
  ConversionSteps Steps{ConvertLinearSRec, true, LinearPaged != 0, LinearPaged ? LinearPagedRemap : nullptr};
  return ConvertImageFile(Steps);
}
