#include "SRecReformat.h"

#include "Globals.h"
#include "operations/ImageConversion.h"

std::uint32_t LinearPagedRemap(std::uint32_t A)
{
  return RemapLinearPaged(A, MapStartAddr, MapEndAddr);
}

unsigned SRecReformat()
{
  ConversionSteps Steps{true, LinearPaged != 0, LinearPaged ? RemapLinearPaged : nullptr};
  return ConvertImageFile(Steps);
}
